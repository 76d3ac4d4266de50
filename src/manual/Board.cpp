#include "app/TavrelDlg.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "sign/RecordForm.h"
#include "sign/SignCommands.h"

#include <QSlider>

// Time of day, brightness, Refresh and Clear Board.

void CTavrelDlg::OnTimeOfDayEnable()
{
    if (IsDlgButtonChecked(IDC_TOD_ENABLE)) {
        // On24Hour sends the time once and the second send follows at once, as the sign
        // expects; then the clock is kept at most 15 s late.
        On24Hour();
        SendTimeOfDay();
        SetTimer(TIMER_TIME_OF_DAY, 15000);
        return;
    }
    // The updates stop whatever happens to the clear command: a write failure below must not
    // leave the clock being sent with "Enable" cleared.
    KillTimer(TIMER_TIME_OF_DAY);
    if (m_SignPort.IsOpen() && !m_bDaktronicsOut) {
        SendToSign(clockCommand({}));
        SetDlgItemText(IDC_TIME_OF_DAY, QByteArray());
    }
}

void CTavrelDlg::On24Hour()
{
    m_b24Hour = IsDlgButtonChecked(IDC_TOD_24HOUR);
    SendTimeOfDay();
}

// Only a mouse release sends; keyboard moves of the slider change its position but neither
// send nor store.
void CTavrelDlg::OnBrightness()
{
    if (!m_SignPort.IsOpen() || m_bDaktronicsOut)
        return;
    const int p = BrightnessSlider()->value();
    m_nBrightness = p;
    WriteSetting(kKeyBrightness, p);
    SendToSign(brightnessCommand(p));
}

void CTavrelDlg::OnRefresh()
{
    if (!m_SignPort.IsOpen())
        return;
    switch (m_nDisplayMode) {
    case MODE_LAPS:
        if (!m_bDaktronicsOut)
            SendToSign(displayCommand(MODE_LAPS));
        if (m_bUseDataFeed && !m_bShowEachLaptime)
            SetDlgItemText(IDC_FEED_TIME, m_strQualifyTime);
        SendLaps(1);
        break;
    case MODE_TIME:
        if (!m_bDaktronicsOut)
            SendToSign(displayCommand(MODE_TIME));
        SendRaceTime(true);
        break;
    case MODE_BOTH:
        if (!m_bDaktronicsOut)
            SendToSign(displayCommand(MODE_BOTH));
        SendLaps(1);
        SendRaceTime(false);
        break;
    default:
        // Off and Time Attack have nothing of their own to send again.
        break;
    }
    SendAllPositions();
    RefreshFlag();
}

// The flag goes out again from what the console holds, never from the look of a box: a
// Refresh repeats the flag, it never starts an override. While the feed has the flag (no
// override) it is the feed's flag, sent as the feed's next "$F" would send it, under the same
// flag-sign rules; otherwise the operator's green, yellow or red (white and finish are not
// repeated).
void CTavrelDlg::RefreshFlag()
{
    if (m_bUseDataFeed && !m_bFlagOverride && !m_bDaktronicsOut) {
        m_nLastFlagSent = FLAG_NONE;
        SendFlag(m_nFlag, false);
        return;
    }
    if (m_nHandFlag != FLAG_GREEN && m_nHandFlag != FLAG_YELLOW && m_nHandFlag != FLAG_RED)
        return;
    // The feed's "$F" records overwrite m_nFlag during an override; the sign shows the
    // operator's flag, so that is the one to send.
    m_nFlag = m_nHandFlag;
    if (m_bDaktronicsOut)
        SendToSign(FlagRecord(m_nFlag));
    else
        SendFlag(m_nFlag, true);
}

// Blanks the sign and forgets what was sent, so the next laps, feed time, positions and flag go
// out even unchanged. Grid, list, flags, mode and the edits stay as they are.
void CTavrelDlg::OnClearBoard()
{
    if (!m_SignPort.IsOpen())
        return;
    if (m_bDaktronicsOut)
        OnClearPositions();
    else
        SendToSign(resetCommand());
    ResetSentState();
}

void CTavrelDlg::ResetSentState()
{
    m_strLastLapsSent.clear();
    m_strFeedLapsToGo.clear();
    m_strLastTimeSent.clear();
    // "#R" blanks the flag too: the feed's next flag must reach the sign even when it is the
    // one sent before.
    m_nLastFlagSent = FLAG_NONE;
    m_arrPositions.clear();
    m_arrPositions.resize(m_nTotalPos);
    m_arrMapTable.RemoveAll();
}
