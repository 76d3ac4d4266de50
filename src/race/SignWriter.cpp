#include "race/SignWriter.h"

#include "sign/RecordForm.h"
#include "sign/SignCommands.h"
#include "sign/SignFormat.h"
#include "sign/SignText.h"

int SignWriter::sendToSign(const QByteArray& command)
{
    if (command.isEmpty() || !m_port.isOpen())
        return 0;
    // A failed write throws out of the action in progress; the console reports it.
    m_port.write(command);
    return int(command.size());
}

void SignWriter::sendFlag(int nFlag, bool bForce)
{
    QByteArray name;
    switch (nFlag) {
    case FLAG_GREEN: name = "Green"; break;
    case FLAG_YELLOW: name = "Yellow"; break;
    case FLAG_RED: name = "Red"; break;
    case FLAG_FINISH: name = "Finish"; break;
    case FLAG_WHITE: name = "White"; break;
    default: break;
    }
    RaceState& s = m_state;
    if (s.m_bUseDataFeed)
        m_view.showFlagStatus(name, s.m_bFlagOverride);

    if (!bForce && nFlag == s.m_nLastFlagSent)
        return;
    // A flag sign showing a DQ number keeps it; the feed's flags also give way to the
    // operator's override and, on a flag sign, to "Disable Automatic Flags".
    const bool send =
        bForce ? !(s.m_bDQShown && s.m_bFlagSign)
               : s.m_bUseDataFeed && !s.m_bFlagOverride && !(s.m_bFlagSign && (s.m_bDQShown || s.m_bAutoFlagOff));
    // Only a flag the sign was given counts as sent: with the port closed nothing is written,
    // and the feed's next "$F" (or Open Port) must still send it.
    if (!send || !m_port.isOpen())
        return;
    sendToSign(clearFlagCommand());
    // The sign shows no flag now: should the flag itself not go through, the next one must
    // still be sent, whichever it is.
    s.m_nLastFlagSent = FLAG_NONE;
    sendToSign(flagCommand(nFlag));
    s.m_nLastFlagSent = s.m_nFlag;
}

void SignWriter::sendLaps(unsigned char mode)
{
    if (!m_port.isOpen())
        return;
    RaceState& s = m_state;
    QByteArray laps;
    // A timed session's laps to go (9999) are no count: the field is blanked, never shows 0.
    bool noCount = false;
    if (s.m_bUseDataFeed) {
        if (s.m_bFlagOverride)
            return;
        noCount = s.m_bRMonCountdownLaps && isNoLapCount(s.m_strFeedLapsToGo);
        laps = s.m_bRMonCountdownLaps ? s.feedLapsToGoShown() : s.m_strFeedLaps;
    } else {
        laps = s.m_strLaps;
    }
    // The sign has m_nTotalDigits lap digits: 123 on a two-digit sign shows 23. The text is
    // cut in the sign's characters, never inside one.
    laps = s.m_nTotalDigits > 0 ? signText(laps).right(s.m_nTotalDigits) : QByteArray();

    if (!noCount && (laps.isEmpty() || laps == "0")) {
        if (s.m_bShowLapZero)
            laps = "0";
        else if (!s.m_bRMonCountdownLaps)
            return;
        // Counting laps down, an empty or zero count still goes out: the sign clears the field.
    }

    if (s.m_bDaktronicsOut) {
        sendPositionRecord(1);
        return;
    }
    if (s.m_bUseDataFeed && s.m_bDQShown)
        return;
    if (mode == 0) {
        if (laps == s.m_strLastLapsSent)
            return;
    } else if (mode != 1) {
        return;
    }

    QByteArray command;
    if (s.m_nDisplayMode == MODE_LAPS || s.m_nDisplayMode == MODE_BOTH)
        command = lapsCommand(laps);
    // Remembered only once written (a stalled sign must be given the same laps again when it
    // takes bytes), but also when the mode shows no laps, so switching to Laps later is not a
    // change.
    sendToSign(command);
    s.m_strLastLapsSent = laps;
}

// Typed race times take one of three forms on the sign, by size (see raceTimeCommand).
void SignWriter::sendRaceTime(bool bForce)
{
    RaceState& s = m_state;
    if (s.m_bDaktronicsOut) {
        sendPositionRecord(1);
        return;
    }

    if (s.m_bUseDataFeed) {
        if (s.m_strFeedTime == s.m_strLastTimeSent && !bForce)
            return;
        if (!s.m_bShowEachLaptime && s.m_bShowQualify)
            s.m_strFeedTime = s.m_strQualifyTime;
        if (m_port.isOpen()) {
            sendToSign(runningTimeCommand(signText(s.m_strFeedTime)));
            s.m_strLastTimeSent = s.m_strFeedTime;
        }
        return;
    }

    // Text that is no time, or a time longer than the sign's clock holds (100 hours and more),
    // sends nothing: the sign keeps what it shows, and the field says why.
    double v = 0;
    if (!ReadSignRaceTime(s.m_strRaceTime, v))
        return;
    sendToSign(raceTimeCommand(v));
}

void SignWriter::sendPosition(int nPos, const QByteArray& strText, bool bForce)
{
    RaceState& s = m_state;
    if (nPos < 1 || nPos > s.m_nTotalPos || nPos > s.m_arrPositions.size())
        return;
    // An empty entry always goes out: it is how a row is blanked on the sign.
    if (strText == s.m_arrPositions[nPos - 1] && !bForce && !strText.isEmpty())
        return;
    if (nPos <= s.m_arrGridCars.size())
        s.m_arrGridCars[nPos - 1] = strText;
    m_view.showPositionCar(nPos, strText);
    // A row the sign did not take is not remembered as sent (with the port closed nothing is
    // written and the row is remembered all the same). The grid and the memory keep the text
    // as it came; the sign gets it in its own characters.
    sendToSign(positionCommand(nPos, signText(strText)));
    s.m_arrPositions[nPos - 1] = strText;
}

void SignWriter::sendDQ()
{
    RaceState& s = m_state;
    if (!s.m_bFlagSign)
        return;
    const QByteArray dq = s.m_strDQ.trimmed();
    const bool shown = !dq.isEmpty();
    // The lamp follows the operator; m_bDQShown, which holds back flags and laps, follows the
    // sign and changes only once the command was written (or with the port closed).
    m_view.showDQ(shown);
    sendToSign(shown ? dqCommand(signText(dq)) : clearDqCommand());
    s.m_bDQShown = shown;
}

void SignWriter::sendTimeOfDay(QTime now)
{
    if (!m_port.isOpen() || m_state.m_bDaktronicsOut)
        return;
    int hour = now.hour();
    if (!m_state.m_b24Hour) {
        // 12-hour clock with a leading zero, 01 to 12, no AM or PM.
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    const QByteArray text = QString::asprintf("%02i:%02i", hour, now.minute()).toLatin1();
    m_view.showTimeOfDay(text);
    if (m_state.m_nDisplayMode == MODE_TIME_ATTACK)
        sendToSign(timeAttackCommand("  ", "  " + text + "    "));
    else
        sendToSign(clockCommand(text));
}

void SignWriter::sendPositionRecord(int nRow)
{
    const RaceState& s = m_state;
    // The console has one current laps and time: every row's record carries the same ones,
    // as the console shows them.
    const int laps = LeadingInt(s.m_bUseDataFeed ? s.m_strFeedLapsLabel : s.m_strLaps);
    // Two of the sign's characters, never half of one.
    const QByteArray entry =
        nRow >= 1 && nRow <= s.m_arrGridCars.size() ? signText(s.m_arrGridCars[nRow - 1]).left(2) : QByteArray();
    QByteArray time;
    if (s.m_bUseDataFeed) {
        time = s.m_strFeedTimeLabel;
    } else {
        double v = 0;
        // A scoreboard row needs some time: one that cannot be read, or that the sign could not
        // show, shows as zero.
        if (ReadSignRaceTime(s.m_strRaceTime, v))
            time = FormatRaceTime(v, 3);
        else
            time = "00:00:00.000";
    }
    time = signText(time);
    sendToSign(PositionRecord(nRow, entry, laps, time));
}

void SignWriter::sendAllPositions()
{
    if (!m_port.isOpen())
        return;
    for (int r = 1; r <= m_state.m_arrGridCars.size(); ++r) {
        if (m_state.m_bDaktronicsOut)
            sendPositionRecord(r);
        else
            sendPosition(r, m_state.m_arrGridCars[r - 1], true);
    }
}

void SignWriter::clearPositions()
{
    if (!m_port.isOpen())
        return;
    if (m_state.m_bDaktronicsOut) {
        for (int r = 1; r <= m_state.m_arrGridCars.size(); ++r)
            sendToSign(BlankPositionRecord(r));
    } else {
        sendToSign(clearPositionsCommand());
    }
}

// Blanks the sign and forgets what was sent, so the next laps, feed time, positions and flag go
// out even unchanged. Grid, list, flags, mode and the edits stay as they are.
void SignWriter::clearBoard()
{
    if (!m_port.isOpen())
        return;
    if (m_state.m_bDaktronicsOut)
        clearPositions();
    else
        sendToSign(resetCommand());
    resetSentState();
}

void SignWriter::resetSentState()
{
    RaceState& s = m_state;
    s.m_strLastLapsSent.clear();
    s.m_strFeedLapsToGo.clear();
    s.m_strLastTimeSent.clear();
    // "#R" blanks the flag too: the feed's next flag must reach the sign even when it is the
    // one sent before.
    s.m_nLastFlagSent = FLAG_NONE;
    s.m_arrPositions.clear();
    s.m_arrPositions.resize(s.m_nTotalPos);
    s.m_arrMapTable.RemoveAll();
}

// The flag goes out again from what the console holds, never from the look of a box: a
// Refresh repeats the flag, it never starts an override. While the feed has the flag (no
// override) it is the feed's flag, sent as the feed's next "$F" would send it, under the same
// flag-sign rules; otherwise the operator's green, yellow or red (white and finish are not
// repeated).
void SignWriter::refreshFlag()
{
    RaceState& s = m_state;
    if (s.m_bUseDataFeed && !s.m_bFlagOverride && !s.m_bDaktronicsOut) {
        s.m_nLastFlagSent = FLAG_NONE;
        sendFlag(s.m_nFlag, false);
        return;
    }
    if (s.m_nHandFlag != FLAG_GREEN && s.m_nHandFlag != FLAG_YELLOW && s.m_nHandFlag != FLAG_RED)
        return;
    // The feed's "$F" records overwrite m_nFlag during an override; the sign shows the
    // operator's flag, so that is the one to send.
    s.m_nFlag = s.m_nHandFlag;
    if (s.m_bDaktronicsOut)
        sendToSign(FlagRecord(s.m_nFlag));
    else
        sendFlag(s.m_nFlag, true);
}

void SignWriter::refresh()
{
    if (!m_port.isOpen())
        return;
    RaceState& s = m_state;
    switch (s.m_nDisplayMode) {
    case MODE_LAPS:
        if (!s.m_bDaktronicsOut)
            sendToSign(displayCommand(MODE_LAPS));
        if (s.m_bUseDataFeed && !s.m_bShowEachLaptime)
            showFeedTime(s.m_strQualifyTime);
        sendLaps(1);
        break;
    case MODE_TIME:
        if (!s.m_bDaktronicsOut)
            sendToSign(displayCommand(MODE_TIME));
        sendRaceTime(true);
        break;
    case MODE_BOTH:
        if (!s.m_bDaktronicsOut)
            sendToSign(displayCommand(MODE_BOTH));
        sendLaps(1);
        // The time goes again as in Time: a sign swapped or powered up since shows none until
        // the leader's next lap otherwise, as the feed's time is unchanged.
        sendRaceTime(true);
        break;
    default:
        // Off and Time Attack have nothing of their own to send again.
        break;
    }
    sendAllPositions();
    refreshFlag();
}

// A mode that blanks a field forgets what was sent to it, once the blank is written: the
// sign no longer shows it, so the next send of the same laps, time or row is no repeat (Laps
// then Both would otherwise never put the feed's unchanged time back).
void SignWriter::blankLaps()
{
    sendToSign(lapsCommand({}));
    m_state.m_strLastLapsSent.clear();
}

void SignWriter::blankTime()
{
    sendToSign(runningTimeCommand({}));
    m_state.m_strLastTimeSent.clear();
}

void SignWriter::sendDisplayMode()
{
    if (!m_port.isOpen())
        return;
    RaceState& s = m_state;
    switch (s.m_nDisplayMode) {
    case MODE_OFF:
        sendToSign(displayCommand(MODE_OFF));
        blankLaps();
        blankTime();
        break;
    case MODE_LAPS:
        sendToSign(displayCommand(MODE_LAPS));
        blankTime();
        // The sign has just been told to show laps, so the count goes out even unchanged.
        sendLaps(1);
        break;
    case MODE_TIME:
        sendToSign(displayCommand(MODE_TIME));
        blankLaps();
        sendRaceTime(false);
        break;
    case MODE_BOTH:
        sendToSign(displayCommand(MODE_BOTH));
        sendLaps(1);
        sendRaceTime(false);
        break;
    case MODE_TIME_ATTACK:
        // The rows are cleared twice in a row, as the sign has always been given them; the
        // rows sent before are forgotten, so leaving Time Attack puts every row back.
        sendToSign(clearPositionsCommand());
        sendToSign(clearPositionsCommand());
        for (QByteArray& row : s.m_arrPositions)
            row.clear();
        s.m_bUseSR = true;
        s.m_bUseSP = true;
        break;
    default: break;
    }
}

void SignWriter::sendBoardAnew()
{
    RaceState& s = m_state;
    s.m_strLastLapsSent.clear();
    s.m_strLastTimeSent.clear();
    s.m_nLastFlagSent = FLAG_NONE;
    sendDisplayMode();
    if (s.m_bUseDataFeed) {
        sendAllPositions();
        refreshFlag();
    }
}

void SignWriter::followFeed()
{
    RaceState& s = m_state;
    s.m_bUseDataFeed = true;
    showFeedLaps({});
    showFeedTime({});
    m_view.showFlagStatus({}, false);
    s.m_bFlagOverride = false;
    s.m_nHandFlag = FLAG_NONE;
    s.m_nFlag = FLAG_NONE;
    s.m_nFeedFlag = FLAG_NONE;
    clearBoard();
}

void SignWriter::showFeedLaps(const QByteArray& text)
{
    m_state.m_strFeedLapsLabel = text;
    m_view.showFeedLaps(text);
}

void SignWriter::showFeedTime(const QByteArray& text)
{
    m_state.m_strFeedTimeLabel = text;
    m_view.showFeedTime(text);
}
