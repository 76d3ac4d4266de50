#include "app/TavrelDlg.h"
#include "controls/FieldFlag.h"
#include "platform/Label.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "sign/SignCommands.h"
#include "sign/SignFormat.h"

// The display-mode buttons tell the sign which items to show. They act only with the port
// open: the sign learns a mode from these commands or from Refresh, never from start-up, so a
// mode chosen while no sign listens would leave console and sign disagreeing.

namespace {
const int kModeButtons[] = {IDC_MODE_OFF, IDC_MODE_LAPS, IDC_MODE_TIME, IDC_MODE_BOTH, IDC_MODE_TIME_ATTACK};
} // namespace

void CTavrelDlg::OnDisplayOff() { SelectDisplayMode(MODE_OFF); }
void CTavrelDlg::OnDisplayLaps() { SelectDisplayMode(MODE_LAPS); }
void CTavrelDlg::OnDisplayTime() { SelectDisplayMode(MODE_TIME); }
void CTavrelDlg::OnDisplayBoth() { SelectDisplayMode(MODE_BOTH); }
void CTavrelDlg::OnDisplayTimeAttack() { SelectDisplayMode(MODE_TIME_ATTACK); }

// The chosen mode is the console's and is stored at once; the model then tells the sign
// (race/SignWriter sendDisplayMode), so that the console without a window, given a new mode in
// its settings, sends exactly the same.
void CTavrelDlg::SelectDisplayMode(int mode)
{
    if (!m_SignPort.IsOpen())
        return;
    m_race.m_nDisplayMode = mode;
    for (int i = 0; i < 5; ++i)
        CheckDlgButton(kModeButtons[i], i == mode);
    UpdateControlStates();
    WriteSetting(kKeyDisplayMode, mode);
    m_writer.sendDisplayMode();
    if (mode != MODE_TIME_ATTACK)
        return;
    // Time Attack turned the SR and SP options on.
    CheckDlgButton(IDC_USE_SR, true);
    CheckDlgButton(IDC_USE_SP, true);
    OnUseSR();
    OnUseSP();
    UpdateControlStates();
}

// The up-down control announces a step before it writes the new number into the laps edit;
// the change notice that follows sends it. Only a step taken with the port open is marked, so
// a step while no sign listens is not sent later by a typed change either.
void CTavrelDlg::OnLapsSpin(int)
{
    if (m_SignPort.IsOpen())
        m_race.m_bLapsSpun = true;
}

// Typing into the laps edit sends nothing by itself (Return does); only the number the
// up-down control has just written goes out at once.
void CTavrelDlg::OnLapsChange()
{
    // A count the sign's digits would cut is flagged where it is typed.
    flagField(GetDlgItem(IDC_LAPS), QString::fromLatin1(LapsCutNote(m_race.m_strLaps, m_race.m_nTotalDigits)));
    if (!m_SignPort.IsOpen() || !m_race.m_bLapsSpun)
        return;
    SendLaps(1);
    m_race.m_bLapsSpun = false;
}

void CTavrelDlg::OnRMonCountdownLaps()
{
    const bool ticked = IsDlgButtonChecked(IDC_RMON_COUNTDOWN_LAPS);
    WriteSetting(kKeyRMonCountdownLaps, ticked ? 1 : 0);
    m_race.m_bRMonCountdownLaps = ticked;
    m_race.m_strFeedLapsShown = ticked ? m_race.feedLapsToGoShown() : m_race.m_strFeedLaps;
    // Without the feed the choice waits until the console follows it.
    if (!m_race.m_bUseDataFeed)
        return;
    SetDlgItemText(IDC_LAPS_CAPTION, ticked ? "Laps Left:" : "Laps:");
    Label(IDC_FEED_LAPS)->SetText(m_race.m_strFeedLapsShown);
    SendLaps(1);
}

void CTavrelDlg::OnUseJPkt()
{
    const bool ticked = IsDlgButtonChecked(IDC_USE_JPKT);
    WriteSetting(kKeyUseJPkt, ticked ? 1 : 0);
    m_race.m_bUseJPkt = ticked;
}

void CTavrelDlg::OnUseSR()
{
    m_race.m_bUseSR = IsDlgButtonChecked(IDC_USE_SR);
    WriteSetting(kKeyUseSR, m_race.m_bUseSR ? 1 : 0);
}

void CTavrelDlg::OnUseSP()
{
    m_race.m_bUseSP = IsDlgButtonChecked(IDC_USE_SP);
    WriteSetting(kKeyUseSP, m_race.m_bUseSP ? 1 : 0);
}
