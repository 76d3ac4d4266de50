// Feeds arbitrary bytes to the feed framer. Besides not crashing: every delivered line starts
// with its only "$" and holds no CR and no NUL, the line buffer never passes the bound, and how
// the stream is cut into reads changes nothing.
#include "feed/FeedFramer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Framer = CBasicFeedFramer<std::string>;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_framer: %s\n", what);
        std::abort();
    }
}

struct Result
{
    std::vector<std::string> lines;
    int state;
    std::string line;
};

// Frames data cut into pieces of the given sizes (cycled).
Result frame(const char* data, std::size_t size, const std::vector<std::size_t>& cuts)
{
    Framer framer;
    Result r;
    std::size_t at = 0;
    for (std::size_t i = 0; at < size; ++i) {
        const std::size_t len = std::min(size - at, cuts.empty() ? size : cuts[i % cuts.size()]);
        const std::size_t used = framer.Feed(data + at, len, [&](const std::string& line) {
            r.lines.push_back(line);
            return true;
        });
        check(used == len, "framer did not consume a whole read");
        check(static_cast<std::ptrdiff_t>(framer.Line().size()) <= Framer::MaxLine, "line buffer past the bound");
        at += len;
    }
    r.state = framer.State();
    r.line = framer.Line();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const Result whole = frame(bytes, size, {});
    check(whole.state == Framer::Hunting || whole.state == Framer::Collecting, "unknown state");
    for (const std::string& line : whole.lines) {
        check(!line.empty() && line[0] == '$', "line does not start with $");
        check(line.find('$', 1) == std::string::npos, "second $ in a line");
        check(line.find('\r') == std::string::npos, "CR in a line");
        check(line.find('\0') == std::string::npos, "NUL in a line");
        check(static_cast<std::ptrdiff_t>(line.size()) <= Framer::MaxLine, "line past the bound");
    }

    // Cut sizes taken from the input itself, so the fuzzer explores the splits too.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < size && cuts.size() < 8; i += 7)
        cuts.push_back(1 + data[i] % 97);
    const Result pieces = frame(bytes, size, cuts);
    check(pieces.lines == whole.lines, "lines depend on how the stream was read");
    check(pieces.state == whole.state, "state depends on how the stream was read");
    check(pieces.state == Framer::Hunting || pieces.line == whole.line, "partial line depends on the reads");

    // A callback that stops consumes exactly up to the first line's CR.
    Framer stopping;
    const std::size_t used = stopping.Feed(bytes, size, [](const std::string&) { return false; });
    check(whole.lines.empty() ? used == size : (used <= size && bytes[used - 1] == '\r'), "stop did not end at a CR");
    return 0;
}
