#include "app/TavrelDlg.h"
#include "controls/LedButton.h"
#include "platform/Grid.h"
#include "platform/Label.h"
#include "sign/SignCommands.h"
#include "sign/SignFormat.h"

#include <QApplication>
#include <QPalette>

// When the console tells the sign what; the commands themselves are built in sign/SignCommands.

int CTavrelDlg::SendToSign(const QByteArray& command)
{
    if (command.isEmpty() || !m_SignPort.IsOpen())
        return 0;
    // A failed write throws out of the action in progress (see OnActionFailed).
    const std::size_t written = m_SignPort.Write(command.constData(), std::size_t(command.size()));
    if (m_bSignFailing) {
        // The sign takes bytes again: the failure episode is over.
        m_bSignFailing = false;
        ShowSignReceiving(true);
    }
    Led(IDC_SIGN_LED)->SetLedState(1);
    return int(written);
}

void CTavrelDlg::SendFlag(int nFlag, bool bForce)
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

    if (m_bUseDataFeed) {
        CLabel* status = Label(IDC_FLAG_STATUS);
        if (m_bFlagOverride) {
            status->SetText("OVERRIDE").SetTextColor(kStatusLightText).SetBkColor(kStatusRed);
        } else {
            status->SetText(name)
                .SetTextColor(kStatusDarkText)
                .SetBkColor(QApplication::palette().color(QPalette::Button));
        }
        // Queued, not immediate: the feed's "$F" heartbeat arrives every second with the same
        // flag, and painting synchronously ahead of the sign write only delays the sign.
        status->update();
    }

    if (!bForce && nFlag == m_nLastFlagSent)
        return;
    // A flag sign showing a DQ number keeps it; the feed's flags also give way to the
    // operator's override and, on a flag sign, to "Disable Automatic Flags".
    const bool send = bForce ? !(m_bDQShown && m_bFlagSign)
                             : m_bUseDataFeed && !m_bFlagOverride && !(m_bFlagSign && (m_bDQShown || m_bAutoFlagOff));
    // Only a flag the sign was given counts as sent: with the port closed nothing is written,
    // and the feed's next "$F" (or Open Port) must still send it.
    if (!send || !m_SignPort.IsOpen())
        return;
    SendToSign(clearFlagCommand());
    // The sign shows no flag now: should the flag itself not go through, the next one must
    // still be sent, whichever it is.
    m_nLastFlagSent = FLAG_NONE;
    SendToSign(flagCommand(nFlag));
    m_nLastFlagSent = m_nFlag;
}

void CTavrelDlg::SendLaps(unsigned char mode)
{
    if (!m_SignPort.IsOpen())
        return;
    QByteArray laps;
    if (m_bUseDataFeed) {
        if (m_bFlagOverride)
            return;
        laps = m_bRMonCountdownLaps ? m_strFeedLapsToGo : m_strFeedLaps;
    } else {
        laps = GetDlgItemText(IDC_LAPS);
    }
    // The sign has m_nTotalDigits lap digits: 123 on a two-digit sign shows 23.
    laps = m_nTotalDigits > 0 ? laps.right(m_nTotalDigits) : QByteArray();

    if (laps.isEmpty() || laps == "0") {
        if (m_bShowLapZero)
            laps = "0";
        else if (!m_bRMonCountdownLaps)
            return;
        // Counting laps down, an empty or zero count still goes out: the sign clears the field.
    }

    if (m_bDaktronicsOut) {
        SendPositionRecord(1);
        return;
    }
    if (m_bUseDataFeed && m_bDQShown)
        return;
    if (mode == 0) {
        if (laps == m_strLastLapsSent)
            return;
    } else if (mode != 1) {
        return;
    }

    QByteArray command;
    if (m_nDisplayMode == MODE_LAPS || m_nDisplayMode == MODE_BOTH)
        command = lapsCommand(laps);
    // Remembered only once written (a stalled sign must be given the same laps again when it
    // takes bytes), but also when the mode shows no laps, so switching to Laps later is not a
    // change.
    SendToSign(command);
    m_strLastLapsSent = laps;
}

// Typed race times take one of three forms on the sign, by size (see raceTimeCommand).
void CTavrelDlg::SendRaceTime(bool bForce)
{
    if (m_bDaktronicsOut) {
        SendPositionRecord(1);
        return;
    }

    if (m_bUseDataFeed) {
        if (m_strFeedTime == m_strLastTimeSent && !bForce)
            return;
        if (!m_bShowEachLaptime && m_bShowQualify)
            m_strFeedTime = m_strQualifyTime;
        if (m_SignPort.IsOpen()) {
            SendToSign(runningTimeCommand(m_strFeedTime));
            m_strLastTimeSent = m_strFeedTime;
        }
        return;
    }

    // Text that is no time sends nothing: the sign keeps what it shows, and the field says why.
    double v = 0;
    if (!ReadRaceTime(GetDlgItemText(IDC_RACE_TIME), v))
        return;
    SendToSign(raceTimeCommand(v));
}

void CTavrelDlg::SendPosition(int nPos, QByteArray strText, bool bForce)
{
    if (nPos < 1 || nPos > m_nTotalPos || nPos > m_arrPositions.size())
        return;
    // An empty entry always goes out: it is how a row is blanked on the sign.
    if (strText == m_arrPositions[nPos - 1] && !bForce && !strText.isEmpty())
        return;
    m_gridPositions->SetItemText(nPos, 1, strText);
    m_gridPositions->Refresh();
    // A row the sign did not take is not remembered as sent (with the port closed nothing is
    // written and the row is remembered all the same).
    SendToSign(positionCommand(nPos, strText));
    m_arrPositions[nPos - 1] = strText;
}

void CTavrelDlg::SendDQ()
{
    if (!m_bFlagSign)
        return;
    const QByteArray dq = GetDlgItemText(IDC_DQ).trimmed();
    const bool shown = !dq.isEmpty();
    QByteArray command;
    if (shown) {
        command = dqCommand(dq);
        Led(IDC_DQ_LED)->SetLedState(1);
        SetTimer(TIMER_DQ_BLINK, 500);
    } else {
        command = clearDqCommand();
        Led(IDC_DQ_LED)->SetLedState(0);
        KillTimer(TIMER_DQ_BLINK);
    }
    // The lamp follows the operator; m_bDQShown, which holds back flags and laps, follows the
    // sign and changes only once the command was written (or with the port closed).
    SendToSign(command);
    m_bDQShown = shown;
}

void CTavrelDlg::SendTimeOfDay()
{
    if (!m_SignPort.IsOpen() || m_bDaktronicsOut)
        return;
    const QTime now = LocalTimeNow();
    int hour = now.hour();
    if (!m_b24Hour) {
        // 12-hour clock with a leading zero, 01 to 12, no AM or PM.
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    const QByteArray text = QString::asprintf("%02i:%02i", hour, now.minute()).toLatin1();
    SetDlgItemText(IDC_TIME_OF_DAY, text);
    if (m_nDisplayMode == MODE_TIME_ATTACK)
        SendToSign(timeAttackCommand("  ", "  " + text + "    "));
    else
        SendToSign(clockCommand(text));
}
