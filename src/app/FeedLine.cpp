// Interpretation of the timing feed's records: one line at a time, on the console's thread.
//
// Every value stays a byte string from the wire to the sign: real feeds carry Windows-1252
// bytes in names and car numbers, and whatever arrives goes out unchanged.
#include "app/TavrelDlg.h"
#include "controls/LedButton.h"
#include "feed/FieldCursor.h"
#include "platform/Label.h"
#include "sign/LeadingDigits.h"
#include "sign/SignCommands.h"

#include <climits>

namespace {

QByteArray Unquote(QByteArray text)
{
    text.replace('"', QByteArray());
    return text;
}

// Only a-z change: bytes above 0x7F are letters of some code page and must reach the sign
// exactly as they came.
QByteArray AsciiUpper(QByteArray text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// The number value of a position: its leading decimal digits, 0 when there are none. A run
// of digits too long for an int lands outside the board.
int PositionNumber(const QByteArray& text)
{
    return digitsAtStart(std::string_view(text.constData(), std::size_t(text.size())));
}

int FlagCodeOf(const QByteArray& w)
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

void CTavrelDlg::OnFeedLine()
{
    // The lines of one read, oldest first, each on its own copy. A line whose handling fails
    // reports it and the next one is still handled, as if each had come on its own.
    QByteArray line;
    while (m_CommThread.NextLine(line))
        RunAction([&] { HandleFeedLine(line); });
}

void CTavrelDlg::OnFeedError()
{
    // A read pass failed: the peer closed the connection or the socket broke.
    CheckFeedHealth();
}

void CTavrelDlg::HandleFeedLine(const QByteArray& line)
{
    // The lamp lights for 200 ms after every line, whatever it holds.
    if (CLedButton* led = Led(IDC_FEED_LED)) {
        led->SetLedState(0);
        led->SetFallbackTimer(TIMER_FEED_LED, 200, 0);
        led->SetLedState(1);
    }

    using Handler = void (CTavrelDlg::*)(const QByteArray& fields);
    struct Row
    {
        const char* tag;
        Handler handler;
    };
    // The records the console reads: tag, handler. A delivered line has its only "$" at the
    // start, so the tag is how the line begins; tags compare case-sensitively and none of them
    // begins another, so at most one row matches.
    static const Row table[] = {
        {"$F", &CTavrelDlg::HandleFlagRecord},
        {"$SR", &CTavrelDlg::HandleRaceStandings},
        {"$SP", &CTavrelDlg::HandleQualifyStandings},
        {"$J", &CTavrelDlg::HandlePassing},
        {"$H", &CTavrelDlg::HandleQualifyPosition},
        {"$G", &CTavrelDlg::HandleRacePosition},
        {"$A", &CTavrelDlg::HandleCompetitor},
        {"$COMP", &CTavrelDlg::HandleCompetitor},
        {"$I", &CTavrelDlg::HandleReset},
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
void CTavrelDlg::HandleFlagRecord(const QByteArray& fields)
{
    const QByteArray upper = AsciiUpper(fields);
    // The laps to go count whatever follows them; only a missing comma leaves them empty.
    const qsizetype comma = upper.indexOf(',');
    const QByteArray laps = comma < 0 ? QByteArray() : upper.left(comma);
    m_strFeedLapsToGo = laps;
    if (m_bRMonCountdownLaps) {
        Label(IDC_FEED_LAPS)->SetText(laps);
        SendLaps(0);
    }
    const int code = FlagCodeOf(upper);
    m_nFlag = code;
    m_nFeedFlag = code;
    SendFlag(code, false);
}

void CTavrelDlg::HandleRaceStandings(const QByteArray& fields) { HandleStandings(fields, false); }

void CTavrelDlg::HandleQualifyStandings(const QByteArray& fields)
{
    // Qualifying standings only count with Show Qualify Order.
    if (m_bShowQualify)
        HandleStandings(fields, true);
}

void CTavrelDlg::HandleStandings(const QByteArray& fields, bool qualifying)
{
    QByteArray pos, car, laps, time;
    FieldCursor w(fields);
    w.takeUsed(pos);
    if (w.takeUsed(car))
        car = Unquote(car);
    const bool lapsUsed = w.takeUsed(laps);
    if (!qualifying && lapsUsed && pos == "1") {
        if (laps.isEmpty())
            m_strLastLapsSent.clear();
        m_strFeedLaps = laps;
    }
    if (w.takeUsed(time)) {
        time = Unquote(time);
        m_strFeedTime = time;
    }

    if (m_nDisplayMode != MODE_TIME_ATTACK) {
        if (qualifying ? m_strFeedLaps != "0" : !m_bShowQualify)
            SendPosition(PositionNumber(pos), car, false);
    }

    const bool timeChanged = ShowStandingsLeader(qualifying, pos, laps);
    SendStandingsToSign(qualifying, pos, car, time, timeChanged);
}

// Both lap-count conditions of the leader step test this record's own laps field: it is the
// count that belongs to the time the record carries. A qualifying record with lap count "0"
// has no lap yet, so its time is no qualifying time; a race record without a lap count has
// not crossed the line and its time is not shown. Reports whether the time shown changed.
bool CTavrelDlg::ShowStandingsLeader(bool qualifying, const QByteArray& pos, const QByteArray& laps)
{
    if (!qualifying) {
        if (!m_bRMonCountdownLaps && pos == "1")
            Label(IDC_FEED_LAPS)->SetText(m_strFeedLaps);
        if (laps.isEmpty() || (!m_bShowEachLaptime && pos != "1"))
            return false;
    } else {
        if (laps == "0" || pos != "1" || m_bShowEachLaptime)
            return false;
        m_strQualifyTime = m_strFeedTime;
    }
    Label(IDC_FEED_TIME)->SetText(m_strFeedTime);
    return true;
}

void CTavrelDlg::SendStandingsToSign(bool qualifying, const QByteArray& pos, const QByteArray& car,
                                     const QByteArray& time, bool timeChanged)
{
    switch (m_nDisplayMode) {
    case MODE_LAPS:
        if (!m_bRMonCountdownLaps)
            SendLaps(0);
        break;
    case MODE_TIME:
        if (timeChanged)
            SendRaceTime(false);
        [[fallthrough]];
    case MODE_BOTH:
        if (!m_bRMonCountdownLaps)
            SendLaps(0);
        if (timeChanged)
            SendRaceTime(false);
        break;
    case MODE_TIME_ATTACK: {
        // The leader's row comes from the standings the console follows: qualifying ones with
        // Show Qualify Order, race ones without.
        const bool leaderRecord = qualifying == m_bShowQualify && pos == "1";
        if (m_bShowEachLaptime || leaderRecord)
            SendToSign(timeAttackCommand(car, time));
        break;
    }
    default: break;
    }
}

void CTavrelDlg::HandlePassing(const QByteArray& fields)
{
    QByteArray reg, time;
    FieldCursor w(fields);
    if (w.takeUsed(reg)) {
        reg = Unquote(reg);
        m_strPassRegNo = reg;
    }
    if (w.takeUsed(time)) {
        time = Unquote(time);
        m_strPassLapTime = time;
        StoreLapTime(reg, time);
    }
    if (m_bShowEachLaptime) {
        m_strFeedTime = time;
        Label(IDC_FEED_TIME)->SetText(time);
    }
    if ((m_nDisplayMode == MODE_TIME || m_nDisplayMode == MODE_BOTH) && m_bShowEachLaptime && time != m_strLastTimeSent)
        SendRaceTime(false);
}

void CTavrelDlg::HandleQualifyPosition(const QByteArray& fields)
{
    if (m_nDisplayMode == MODE_TIME_ATTACK)
        return;
    QByteArray pos, reg;
    bool timeChanged = false;
    FieldCursor w(fields);
    w.takeUsed(pos);
    if (w.takeUsed(reg))
        reg = Unquote(reg);
    w.take();
    w.skipPastComma();
    if (!w.rest().isEmpty()) {
        const QByteArray time = Unquote(w.rest());
        if (pos == "1" && !m_bShowEachLaptime && m_bShowQualify) {
            m_strFeedTime = time;
            m_strQualifyTime = time;
            Label(IDC_FEED_TIME)->SetText(time);
            timeChanged = true;
        }
    }
    if ((m_nDisplayMode == MODE_TIME || m_nDisplayMode == MODE_BOTH) && timeChanged)
        SendRaceTime(false);
    if (m_bShowQualify)
        SendPosition(PositionNumber(pos), FindCarNo(reg), false);
}

void CTavrelDlg::HandleRacePosition(const QByteArray& fields)
{
    if (m_nDisplayMode == MODE_TIME_ATTACK)
        return;
    QByteArray pos, reg, laps;
    FieldCursor w(fields);
    w.takeUsed(pos);
    if (w.takeUsed(reg))
        reg = Unquote(reg);
    const bool leader = pos == "1";
    if (w.takeUsed(laps) && leader) {
        if (laps.isEmpty())
            m_strLastLapsSent.clear();
        m_strFeedLaps = laps;
        if (!m_bRMonCountdownLaps)
            Label(IDC_FEED_LAPS)->SetText(m_strFeedLaps);
    }
    const auto timeStep = [&] {
        if (!m_bShowEachLaptime && leader) {
            m_strFeedTime = FindLapTime(reg);
            Label(IDC_FEED_TIME)->SetText(m_strFeedTime);
            SendRaceTime(false);
        }
    };
    switch (m_nDisplayMode) {
    case MODE_LAPS:
        if (leader)
            SendLaps(0);
        break;
    case MODE_TIME: timeStep(); break;
    case MODE_BOTH:
        if (!m_bRMonCountdownLaps && leader)
            SendLaps(0);
        timeStep();
        break;
    default: break;
    }
    if (!m_bShowQualify)
        SendPosition(PositionNumber(pos), FindCarNo(reg), false);
}

// "$COMP" carries the same registration and car number as "$A" (servers send both for every
// competitor), so it registers the competitor the same way; as only the first entry for a
// number counts, the pair never disagrees with itself.
void CTavrelDlg::HandleCompetitor(const QByteArray& fields)
{
    FieldCursor w(fields);
    QByteArray reg = w.take();
    if (w.rest().isEmpty())
        return;
    reg = Unquote(reg);
    QByteArray car;
    if (!reg.isEmpty() && w.takeUsed(car))
        car = Unquote(car);
    AddCompetitor(reg, car);
}

void CTavrelDlg::HandleReset(const QByteArray& /*fields*/)
{
    Label(IDC_FEED_LAPS)->SetText(QByteArray());
    Label(IDC_FEED_TIME)->SetText(QByteArray());
    OnClearBoard();
}

void CTavrelDlg::AddCompetitor(const QByteArray& strRegNo, const QByteArray& strCarNo)
{
    m_arrMapTable.Add(strRegNo, strCarNo);
}

QByteArray CTavrelDlg::FindCarNo(const QByteArray& strRegNo) const
{
    const T_MapTable* entry = m_arrMapTable.Find(strRegNo);
    return entry ? entry->strCarNo : QByteArray();
}

QByteArray CTavrelDlg::FindLapTime(const QByteArray& strRegNo) const
{
    const T_MapTable* entry = m_arrMapTable.Find(strRegNo);
    return entry ? entry->strLapTime : QByteArray();
}

void CTavrelDlg::StoreLapTime(const QByteArray& strRegNo, const QByteArray& strLapTime)
{
    m_arrMapTable.SetLapTime(strRegNo, strLapTime);
}
