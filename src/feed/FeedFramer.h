#pragma once
#include <cstddef>
#include <cstring>
#include <utility>

// Cuts the feed's byte stream into "$" lines.
//
//   state       byte          action                                      next
//   either      NUL           ignored                                     unchanged
//   Hunting     "$"           line = "$"                                  Collecting
//   Hunting     other         ignored (CR and LF included)                Hunting
//   Collecting  CR            line delivered (without the CR)             Hunting
//   Collecting  "$"           appended; the line is abandoned             Hunting
//   Collecting  other, LF too appended                                    Collecting
//
// A delivered line therefore starts with its only "$" and holds no CR; the LF after a CR
// arrives in Hunting and vanishes. The line keeps its text after a delivery until the next
// "$" replaces it.
//
// Bound: a line never holds more than MaxLine bytes. A line that would grow past it is dropped
// whole: the buffer is emptied and the framer stays Collecting, storing nothing more, so the
// table above still decides where the line ends. Its CR ends it without a delivery; a "$" in
// it abandons it and the record that "$" begins, exactly as in a short line. An empty buffer
// while Collecting thus marks a line being skipped (a collected line always holds its "$"). A
// stream without CRs never makes memory grow.
//
// Each reader owns one framer for its whole life, so its state and line outlive every
// connection of that reader; the fuzzer, the benchmark and the scenario tool keep their own.
// A framer may start mid-stream from a given state and line (the tests resume a cut line).
//
// Buffer is the line's byte string: QByteArray in the reader (CFeedFramer, FeedLineFramer.h),
// std::string where Qt is not at hand (the fuzzer). It needs size, resize, append and push_back.
struct FeedFraming
{
    static constexpr int Hunting = 0;
    static constexpr int Collecting = 1;
    static constexpr std::ptrdiff_t MaxLine = 4096;
};

template <class Buffer> class CBasicFeedFramer : public FeedFraming
{
public:
    CBasicFeedFramer() = default;
    CBasicFeedFramer(int state, Buffer line) : m_nState(state), m_strLine(std::move(line)) {}

    int State() const { return m_nState; }
    const Buffer& Line() const { return m_strLine; }

    // Frames data[0..n). onLine(const Buffer& line) is called for each complete line and
    // returns whether to go on; when it returns false, Feed returns at once. Returns the number
    // of bytes consumed (n unless onLine stopped it; then up to and including that line's CR).
    template <class OnLine> std::size_t Feed(const char* data, std::size_t n, OnLine&& onLine)
    {
        const char* p = data;
        const char* const end = data + n;
        while (p < end) {
            if (m_nState != Collecting) {
                p = hunt(p, end);
                continue;
            }
            p = collectRun(p, end);
            if (p == end)
                break;
            const char c = *p++;
            if (c == '\r') {
                m_nState = Hunting;
                if (!skipping() && !onLine(static_cast<const Buffer&>(m_strLine)))
                    return std::size_t(p - data);
            } else if (c == '$') {
                abandon();
            }
            // NUL: skipped, still Collecting.
        }
        return n;
    }

private:
    // Hunting: only a "$" matters (NUL, CR, LF and the rest are dropped alike). Returns where
    // the line after the "$" goes on, or end when there is no "$".
    const char* hunt(const char* p, const char* end)
    {
        const void* dollar = std::memchr(p, '$', std::size_t(end - p));
        if (!dollar)
            return end;
        m_strLine.resize(0);
        m_strLine.push_back('$');
        m_nState = Collecting;
        return static_cast<const char*>(dollar) + 1;
    }

    // Collecting: takes the run of ordinary bytes in one append (none while skipping). Returns
    // where the run stops: end, or the CR, "$" or NUL that stopped it.
    const char* collectRun(const char* p, const char* end)
    {
        const char* run = p;
        while (p < end && *p != '\r' && *p != '$' && *p != '\0')
            ++p;
        if (p > run && !skipping()) {
            if (length() + (p - run) > MaxLine)
                m_strLine.resize(0); // too long: skipped to its end, still Collecting
            else
                m_strLine.append(run, p - run);
        }
        return p;
    }

    // A "$" while Collecting abandons the line whatever its length; a full or skipped line
    // just stores nothing more.
    void abandon()
    {
        if (!skipping() && length() < MaxLine)
            m_strLine.push_back('$');
        m_nState = Hunting;
    }

    std::ptrdiff_t length() const { return static_cast<std::ptrdiff_t>(m_strLine.size()); }
    bool skipping() const { return m_strLine.size() == 0; }

    int m_nState = Hunting;
    Buffer m_strLine;
};
