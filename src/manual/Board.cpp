#include "app/TavrelDlg.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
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
    // The flag handler sees its box ticked and sends the flag again; white and finish are not
    // repeated.
    if (IsDlgButtonChecked(IDC_FLAG_GREEN))
        OnFlagGreen();
    else if (IsDlgButtonChecked(IDC_FLAG_YELLOW))
        OnFlagYellow();
    else if (IsDlgButtonChecked(IDC_FLAG_RED))
        OnFlagRed();
}

// Blanks the sign and forgets what was sent, so the next laps, feed time and positions go out
// even unchanged. Grid, list, flags, mode and the edits stay as they are.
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
    m_arrPositions.clear();
    m_arrPositions.resize(m_nTotalPos);
    m_arrMapTable.RemoveAll();
}
