#include "app/TavrelDlg.h"
#include "dialogs/TimerDlg.h"

// The race time the operator types and the countdown that writes the same field; the race
// console keeps the countdown (race/RaceConsole), the window ticks it and shows it.

void CTavrelDlg::OnRaceTimeKillFocus() { m_console.sendRaceTime(); }

void CTavrelDlg::OnCountdown() { m_console.setCountdown(IsDlgButtonChecked(IDC_COUNTDOWN)); }

void CTavrelDlg::OnTimerSet()
{
    CDlgTimer dlg(this);
    if (dlg.DoModal() != IDOK)
        return;
    const TimerLength& length = dlg.Result();
    m_console.setRaceLength(length.hours * 3600 + length.minutes * 60 + length.seconds);
}

void CTavrelDlg::OnTimerStart() { m_console.startCountdown(); }
void CTavrelDlg::OnTimerStop() { m_console.stopCountdown(); }
void CTavrelDlg::OnTimerReset() { m_console.resetCountdown(); }
