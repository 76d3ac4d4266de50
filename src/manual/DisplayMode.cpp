#include "app/TavrelDlg.h"
#include "controls/FieldFlag.h"
#include "sign/SignCommands.h"
#include "sign/SignFormat.h"

// The display-mode buttons, the laps field with its spinner and the laps options: each hands
// the race console what the operator did (race/RaceConsole), which tells the sign.

// A mode the console refuses (no sign listens) leaves the buttons showing the mode it holds.
void CTavrelDlg::OnDisplayOff()
{
    if (!m_console.setDisplayMode(MODE_OFF))
        showOptions();
}

void CTavrelDlg::OnDisplayLaps()
{
    if (!m_console.setDisplayMode(MODE_LAPS))
        showOptions();
}

void CTavrelDlg::OnDisplayTime()
{
    if (!m_console.setDisplayMode(MODE_TIME))
        showOptions();
}

void CTavrelDlg::OnDisplayBoth()
{
    if (!m_console.setDisplayMode(MODE_BOTH))
        showOptions();
}

void CTavrelDlg::OnDisplayTimeAttack()
{
    if (!m_console.setDisplayMode(MODE_TIME_ATTACK))
        showOptions();
}

// The spinner announces a step before it writes the new number into the laps field; the change
// notice that follows sends it. Only a step taken with the port open is marked, so a step while
// no sign listens is not sent later by a typed change either.
void CTavrelDlg::OnLapsSpin(int)
{
    if (m_console.signOpen())
        m_bLapsSpun = true;
}

// Typing into the laps field sends nothing by itself (Return does); only the number the spinner
// has just written goes out at once.
void CTavrelDlg::OnLapsChange()
{
    // A count the sign's digits would cut is flagged where it is typed.
    const RaceState& race = m_console.state();
    flagField(GetDlgItem(IDC_LAPS), QString::fromLatin1(LapsCutNote(race.m_strLaps, race.m_nTotalDigits)));
    if (!m_console.signOpen() || !m_bLapsSpun)
        return;
    m_console.sendLaps();
    m_bLapsSpun = false;
}

void CTavrelDlg::OnRMonCountdownLaps() { m_console.setRMonCountdownLaps(IsDlgButtonChecked(IDC_RMON_COUNTDOWN_LAPS)); }
void CTavrelDlg::OnUseJPkt() { m_console.setUseJPkt(IsDlgButtonChecked(IDC_USE_JPKT)); }
void CTavrelDlg::OnUseSR() { m_console.setUseSR(IsDlgButtonChecked(IDC_USE_SR)); }
void CTavrelDlg::OnUseSP() { m_console.setUseSP(IsDlgButtonChecked(IDC_USE_SP)); }
