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
    if (m_SignPort.IsOpen() && !m_race.m_bDaktronicsOut) {
        SendToSign(clockCommand({}));
        SetDlgItemText(IDC_TIME_OF_DAY, QByteArray());
    }
}

void CTavrelDlg::On24Hour()
{
    m_race.m_b24Hour = IsDlgButtonChecked(IDC_TOD_24HOUR);
    SendTimeOfDay();
}

// Only a mouse release sends; keyboard moves of the slider change its position but neither
// send nor store.
void CTavrelDlg::OnBrightness()
{
    if (!m_SignPort.IsOpen() || m_race.m_bDaktronicsOut)
        return;
    const int p = BrightnessSlider()->value();
    m_race.m_nBrightness = p;
    WriteSetting(kKeyBrightness, p);
    SendToSign(brightnessCommand(p));
}

void CTavrelDlg::OnRefresh() { m_writer.refresh(); }
void CTavrelDlg::RefreshFlag() { m_writer.refreshFlag(); }
void CTavrelDlg::OnClearBoard() { m_writer.clearBoard(); }
void CTavrelDlg::ResetSentState() { m_writer.resetSentState(); }
