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

void CTavrelDlg::OnDisplayOff()
{
    if (!m_SignPort.IsOpen())
        return;
    m_race.m_nDisplayMode = MODE_OFF;
    UpdateControlStates();
    SendToSign(displayCommand(MODE_OFF));
    SendToSign(lapsCommand({}));
    SendToSign(runningTimeCommand({}));
    WriteSetting(kKeyDisplayMode, MODE_OFF);
}

void CTavrelDlg::OnDisplayLaps()
{
    if (!m_SignPort.IsOpen())
        return;
    m_race.m_nDisplayMode = MODE_LAPS;
    UpdateControlStates();
    SendToSign(displayCommand(MODE_LAPS));
    SendToSign(runningTimeCommand({}));
    WriteSetting(kKeyDisplayMode, MODE_LAPS);
    // Mode 1: the sign has just been told to show laps, so the count goes out even unchanged.
    SendLaps(1);
}

void CTavrelDlg::OnDisplayTime()
{
    if (!m_SignPort.IsOpen())
        return;
    m_race.m_nDisplayMode = MODE_TIME;
    UpdateControlStates();
    SendToSign(displayCommand(MODE_TIME));
    SendToSign(lapsCommand({}));
    WriteSetting(kKeyDisplayMode, MODE_TIME);
    SendRaceTime(false);
}

void CTavrelDlg::OnDisplayBoth()
{
    if (!m_SignPort.IsOpen())
        return;
    m_race.m_nDisplayMode = MODE_BOTH;
    UpdateControlStates();
    SendToSign(displayCommand(MODE_BOTH));
    WriteSetting(kKeyDisplayMode, MODE_BOTH);
    SendLaps(1);
    SendRaceTime(false);
}

void CTavrelDlg::OnDisplayTimeAttack()
{
    if (!m_SignPort.IsOpen())
        return;
    m_race.m_nDisplayMode = MODE_TIME_ATTACK;
    UpdateControlStates();
    // The rows are cleared twice in a row: the first write goes to the port directly (the
    // sign-activity lamp flashes only for the second).
    static const QByteArray clearRows = clearPositionsCommand();
    m_SignPort.Write(clearRows.constData(), std::size_t(clearRows.size()));
    SendToSign(clearRows);
    WriteSetting(kKeyDisplayMode, MODE_TIME_ATTACK);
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
    m_race.m_strFeedLapsShown = ticked ? m_race.m_strFeedLapsToGo : m_race.m_strFeedLaps;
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
