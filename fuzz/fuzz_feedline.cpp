// Feeds arbitrary feed lines to the race console's record interpretation, with the sign port
// open so every output routine runs. Besides not crashing: what the console keeps from the feed
// stays in proportion to what it was given (the competitor table grows by at most one entry per
// line, no remembered text is longer than the line it came from), the flag codes stay codes,
// and nothing the console writes to the sign is longer than the longest line plus its command.
//
// The race console needs Qt Core alone: each input gets a console of its own, set up as a
// face would set it up (the options from the settings, the feed followed by a connection, a
// flag set by hand). The first input byte picks the options; the rest is split at CR into
// lines, as the reader delivers them.
#include "feed/FeedFramer.h"
#include "race/RaceConsole.h"
#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "sign/SignCommands.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_feedline: %s\n", what);
        std::abort();
    }
}

// The sign: open, and each command is looked at and dropped.
struct Sign : SignPort
{
    qsizetype longest = 0;
    bool isOpen() const override { return true; }
    void write(const QByteArray& bytes) override { longest = qMax(longest, bytes.size()); }
};

// Nothing is shown: every ConsoleView method does nothing by itself.
struct NoView : ConsoleView
{};

// The options of the first byte, as the settings file holds them; the display mode includes
// one outside 0 to 4, which only a settings file can give.
void storeOptions(std::uint8_t o)
{
    static const int modes[] = {MODE_OFF, MODE_LAPS, MODE_TIME, MODE_BOTH, MODE_TIME_ATTACK, 7, MODE_LAPS, MODE_BOTH};
    g_PrivateRegKey.LoadFromBytes({});
    WriteSetting(kKeyDisplayMode, modes[o & 7]);
    WriteSetting(kKeyShowQualify, (o & 0x08) ? 1 : 0);
    WriteSetting(kKeyShowEachLaptime, (o & 0x10) ? 1 : 0);
    WriteSetting(kKeyRMonCountdownLaps, (o & 0x20) ? 1 : 0);
    WriteSetting(kKeyTotalDigits, 1 + (o % 3));
    WriteSetting(kKeyTotalPos, 10);
}

void checkKept(const RaceState& race, qsizetype lines)
{
    check(race.m_arrMapTable.GetSize() <= lines, "competitor table grew by more than one entry per line");
    check(race.m_nFeedFlag >= FLAG_NONE && race.m_nFeedFlag <= FLAG_WHITE, "feed flag is not a flag code");
    for (const QByteArray* kept :
         {&race.m_strFeedLaps, &race.m_strFeedLapsToGo, &race.m_strFeedTime, &race.m_strQualifyTime,
          &race.m_strPassRegNo, &race.m_strPassLapTime, &race.m_strLastLapsSent, &race.m_strLastTimeSent})
        check(kept->size() <= FeedFraming::MaxLine, "remembered text longer than any line");
    for (const QByteArray& pos : race.m_arrPositions)
        check(pos.size() <= FeedFraming::MaxLine, "position text longer than any line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t o = data[0];
    storeOptions(o);
    Sign sign;
    NoView view;
    RaceConsole console(sign, view);
    console.loadOptions();
    if (!(o & 0x80)) {
        console.feedConnected();
        // An operator's flag over the feed's.
        if (o & 0x40)
            console.setFlag(FLAG_RED, true);
    }

    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    qsizetype lines = 0;
    for (QByteArray line : input.split('\r')) {
        // The reader never delivers more than its bound.
        line.truncate(FeedFraming::MaxLine);
        console.feedLine(line);
        ++lines;
        checkKept(console.state(), lines);
    }
    // A command is a line's field at most, with its letters, a row number and its CR.
    check(sign.longest <= FeedFraming::MaxLine + 32, "a sign command longer than any line");
    return 0;
}
