// Interpretation of the timing feed's records: one line at a time, on the console's thread.
#include "race/FeedInterpreter.h"

#include "feed/FieldCursor.h"
#include "sign/LeadingDigits.h"
#include "sign/SignCommands.h"
#include "sign/SignText.h"

#include <climits>

namespace {

QByteArray unquote(QByteArray text)
{
    text.replace('"', QByteArray());
    return text;
}

// Only a-z change: bytes above 0x7F are letters of some code page, not ASCII letters.
QByteArray asciiUpper(QByteArray text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// The number value of a position: its leading decimal digits, 0 when there are none. A run
// of digits too long for an int lands outside the board.
int positionNumber(const QByteArray& text)
{
    return digitsAtStart(std::string_view(text.constData(), std::size_t(text.size())));
}

int flagCodeOf(const QByteArray& w)
{
    // The order decides which word wins when several appear. A word at the very start of the
    // text is the laps-to-go field, not the flag, and does not count.
    static const struct
    {
        const char* word;
        int code;
    } words[] = {{"GREEN", FLAG_GREEN},
                 {"YELLOW", FLAG_YELLOW},
                 {"RED", FLAG_RED},
                 {"WHITE", FLAG_WHITE},
                 {"FINISH", FLAG_FINISH}};
    for (const auto& w2 : words)
        if (w.indexOf(w2.word) > 0)
            return w2.code;
    return FLAG_NONE;
}

} // namespace

void FeedInterpreter::handleLine(const QByteArray& line)
{
    // The lamp lights for 200 ms after every line, whatever it holds.
    m_view.feedLineSeen();
    // The line is over for the face however it ends, a failed write included.
    class LineEnd
    {
    public:
        explicit LineEnd(ConsoleView& view) : m_view(view) {}
        LineEnd(const LineEnd&) = delete;
        LineEnd& operator=(const LineEnd&) = delete;
        ~LineEnd() { m_view.feedLineDone(); }

    private:
        ConsoleView& m_view;
    } const end(m_view);

    using Handler = void (FeedInterpreter::*)(const QByteArray& fields);
    struct Row
    {
        const char* tag;
        Handler handler;
    };
    // The records the console reads: tag, handler. A delivered line has its only "$" at the
    // start, so the tag is how the line begins; tags compare case-sensitively and none of them
    // begins another, so at most one row matches.
    static const Row table[] = {
        {"$F", &FeedInterpreter::handleFlagRecord},
        {"$SR", &FeedInterpreter::handleRaceStandings},
        {"$SP", &FeedInterpreter::handleQualifyStandings},
        {"$J", &FeedInterpreter::handlePassing},
        {"$H", &FeedInterpreter::handleQualifyPosition},
        {"$G", &FeedInterpreter::handleRacePosition},
        {"$A", &FeedInterpreter::handleCompetitor},
        {"$COMP", &FeedInterpreter::handleCompetitor},
        {"$I", &FeedInterpreter::handleReset},
    };
    for (const Row& r : table) {
        if (line.startsWith(r.tag)) {
            // The tag is the first field and is thrown away; the handler gets the text after
            // its comma (the whole line when it has none).
            FieldCursor w(line);
            w.take();
            (this->*r.handler)(w.rest());
            return;
        }
    }
    // Anything else (other records, lower-case tags) only flashes the lamp.
}

// Laps to go and the flag. The whole text is searched for the flag word, so upper-casing it
// once covers the laps field too.
void FeedInterpreter::handleFlagRecord(const QByteArray& fields)
{
    const QByteArray upper = asciiUpper(fields);
    // The laps to go count whatever follows them; only a missing comma leaves them empty.
    const qsizetype comma = upper.indexOf(',');
    const QByteArray laps = comma < 0 ? QByteArray() : upper.left(comma);
    m_state.m_strFeedLapsToGo = laps;
    if (m_state.m_bRMonCountdownLaps) {
        // A timed session's 9999 is no count: the label and the sign's laps field stay blank.
        m_writer.showFeedLaps(m_state.feedLapsToGoShown());
        m_writer.sendLaps(0);
    }
    const int code = flagCodeOf(upper);
    m_state.m_nFlag = code;
    m_state.m_nFeedFlag = code;
    m_writer.sendFlag(code, false);
}

void FeedInterpreter::handleRaceStandings(const QByteArray& fields) { handleStandings(fields, false); }

void FeedInterpreter::handleQualifyStandings(const QByteArray& fields)
{
    // Qualifying standings only count with Show Qualify Order.
    if (m_state.m_bShowQualify)
        handleStandings(fields, true);
}

void FeedInterpreter::handleStandings(const QByteArray& fields, bool qualifying)
{
    QByteArray pos, car, laps, time;
    FieldCursor w(fields);
    w.takeUsed(pos);
    if (w.takeUsed(car))
        car = unquote(car);
    const bool lapsUsed = w.takeUsed(laps);
    if (!qualifying && lapsUsed && pos == "1") {
        if (laps.isEmpty())
            m_state.m_strLastLapsSent.clear();
        m_state.m_strFeedLaps = laps;
    }
    if (w.takeUsed(time)) {
        time = unquote(time);
        m_state.m_strFeedTime = time;
    }

    if (m_state.m_nDisplayMode != MODE_TIME_ATTACK) {
        if (qualifying ? m_state.m_strFeedLaps != "0" : !m_state.m_bShowQualify)
            m_writer.sendPosition(positionNumber(pos), car, false);
    }

    const bool timeChanged = showStandingsLeader(qualifying, pos, laps);
    sendStandingsToSign(qualifying, pos, car, time, timeChanged);
}

// Both lap-count conditions of the leader step test this record's own laps field: it is the
// count that belongs to the time the record carries. A qualifying record with lap count "0"
// has no lap yet, so its time is no qualifying time; a race record without a lap count has
// not crossed the line and its time is not shown. Reports whether the time shown changed.
bool FeedInterpreter::showStandingsLeader(bool qualifying, const QByteArray& pos, const QByteArray& laps)
{
    if (!qualifying) {
        if (!m_state.m_bRMonCountdownLaps && pos == "1")
            m_writer.showFeedLaps(m_state.m_strFeedLaps);
        if (laps.isEmpty() || (!m_state.m_bShowEachLaptime && pos != "1"))
            return false;
    } else {
        if (laps == "0" || pos != "1" || m_state.m_bShowEachLaptime)
            return false;
        m_state.m_strQualifyTime = m_state.m_strFeedTime;
    }
    m_writer.showFeedTime(m_state.m_strFeedTime);
    return true;
}

void FeedInterpreter::sendStandingsToSign(bool qualifying, const QByteArray& pos, const QByteArray& car,
                                          const QByteArray& time, bool timeChanged)
{
    switch (m_state.m_nDisplayMode) {
    case MODE_LAPS:
        if (!m_state.m_bRMonCountdownLaps)
            m_writer.sendLaps(0);
        break;
    case MODE_TIME:
        if (timeChanged)
            m_writer.sendRaceTime(false);
        [[fallthrough]];
    case MODE_BOTH:
        if (!m_state.m_bRMonCountdownLaps)
            m_writer.sendLaps(0);
        if (timeChanged)
            m_writer.sendRaceTime(false);
        break;
    case MODE_TIME_ATTACK: {
        // The leader's row comes from the standings the console follows: qualifying ones with
        // Show Qualify Order, race ones without.
        const bool leaderRecord = qualifying == m_state.m_bShowQualify && pos == "1";
        if (m_state.m_bShowEachLaptime || leaderRecord)
            m_writer.sendToSign(timeAttackCommand(signText(car), signText(time)));
        break;
    }
    default: break;
    }
}

void FeedInterpreter::handlePassing(const QByteArray& fields)
{
    QByteArray reg, time;
    FieldCursor w(fields);
    if (w.takeUsed(reg)) {
        reg = unquote(reg);
        m_state.m_strPassRegNo = reg;
    }
    if (w.takeUsed(time)) {
        time = unquote(time);
        m_state.m_strPassLapTime = time;
        m_state.m_arrMapTable.SetLapTime(reg, time);
    }
    if (m_state.m_bShowEachLaptime) {
        m_state.m_strFeedTime = time;
        m_writer.showFeedTime(time);
    }
    if ((m_state.m_nDisplayMode == MODE_TIME || m_state.m_nDisplayMode == MODE_BOTH) && m_state.m_bShowEachLaptime &&
        time != m_state.m_strLastTimeSent)
        m_writer.sendRaceTime(false);
}

void FeedInterpreter::handleQualifyPosition(const QByteArray& fields)
{
    if (m_state.m_nDisplayMode == MODE_TIME_ATTACK)
        return;
    QByteArray pos, reg;
    bool timeChanged = false;
    FieldCursor w(fields);
    w.takeUsed(pos);
    if (w.takeUsed(reg))
        reg = unquote(reg);
    w.take();
    w.skipPastComma();
    if (!w.rest().isEmpty()) {
        const QByteArray time = unquote(w.rest());
        if (pos == "1" && !m_state.m_bShowEachLaptime && m_state.m_bShowQualify) {
            m_state.m_strFeedTime = time;
            m_state.m_strQualifyTime = time;
            m_writer.showFeedTime(time);
            timeChanged = true;
        }
    }
    if ((m_state.m_nDisplayMode == MODE_TIME || m_state.m_nDisplayMode == MODE_BOTH) && timeChanged)
        m_writer.sendRaceTime(false);
    if (m_state.m_bShowQualify)
        m_writer.sendPosition(positionNumber(pos), carShown(reg), false);
}

void FeedInterpreter::handleRacePosition(const QByteArray& fields)
{
    if (m_state.m_nDisplayMode == MODE_TIME_ATTACK)
        return;
    QByteArray pos, reg, laps;
    FieldCursor w(fields);
    w.takeUsed(pos);
    if (w.takeUsed(reg))
        reg = unquote(reg);
    const bool leader = pos == "1";
    if (w.takeUsed(laps) && leader) {
        if (laps.isEmpty())
            m_state.m_strLastLapsSent.clear();
        m_state.m_strFeedLaps = laps;
        if (!m_state.m_bRMonCountdownLaps)
            m_writer.showFeedLaps(m_state.m_strFeedLaps);
    }
    const auto timeStep = [&] {
        if (!m_state.m_bShowEachLaptime && leader) {
            m_state.m_strFeedTime = findLapTime(reg);
            m_writer.showFeedTime(m_state.m_strFeedTime);
            m_writer.sendRaceTime(false);
        }
    };
    switch (m_state.m_nDisplayMode) {
    case MODE_LAPS:
        if (leader)
            m_writer.sendLaps(0);
        break;
    case MODE_TIME: timeStep(); break;
    case MODE_BOTH:
        if (!m_state.m_bRMonCountdownLaps && leader)
            m_writer.sendLaps(0);
        timeStep();
        break;
    default: break;
    }
    if (!m_state.m_bShowQualify)
        m_writer.sendPosition(positionNumber(pos), carShown(reg), false);
}

// "$COMP" carries the same registration and car number as "$A" (servers send both for every
// competitor), so it registers the competitor the same way; as only the first entry for a
// number counts, the pair never disagrees with itself.
void FeedInterpreter::handleCompetitor(const QByteArray& fields)
{
    FieldCursor w(fields);
    QByteArray reg = w.take();
    if (w.rest().isEmpty())
        return;
    reg = unquote(reg);
    QByteArray car;
    if (!reg.isEmpty() && w.takeUsed(car))
        car = unquote(car);
    m_state.m_arrMapTable.Add(reg, car);
}

void FeedInterpreter::handleReset(const QByteArray& /*fields*/)
{
    m_writer.showFeedLaps(QByteArray());
    m_writer.showFeedTime(QByteArray());
    m_writer.clearBoard();
}

QByteArray FeedInterpreter::findCarNo(const QByteArray& regNo) const
{
    const T_MapTable* entry = m_state.m_arrMapTable.Find(regNo);
    return entry ? entry->strCarNo : QByteArray();
}

// A car the feed has not named yet shows its registration number. Timing programs send the
// "$A" records that name the cars now and then (in the recorded Sebring session most come only
// after some 4,000 lines), and the running order comes before them: a blank row tells the
// track nothing, while the registration number is the car number for nearly every timing
// program (it is in every recorded session), and is what the timing official reads off the
// timing screen otherwise. Once "$A" names the car, its next row goes out with the car number.
// A car named with an empty number stays blank: that is what the feed said.
QByteArray FeedInterpreter::carShown(const QByteArray& regNo) const
{
    const T_MapTable* entry = m_state.m_arrMapTable.Find(regNo);
    return entry ? entry->strCarNo : regNo;
}

QByteArray FeedInterpreter::findLapTime(const QByteArray& regNo) const
{
    const T_MapTable* entry = m_state.m_arrMapTable.Find(regNo);
    return entry ? entry->strLapTime : QByteArray();
}
