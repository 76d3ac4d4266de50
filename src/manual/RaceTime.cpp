#include "app/TavrelDlg.h"
#include "dialogs/TimerDlg.h"

// Race time typed by the operator and the countdown that writes the same edit.
//
// The countdown has three states: Off (box 1052 clear), Stopped and Running. Set, Start, Stop
// and Reset move between them; the clock itself records Stopped versus Running, and the four
// buttons show it (UpdateControlStates reads the clock). While the console follows the feed the
// time field is the feed's: a running countdown stops where it is when the feed takes over, so
// it can neither write the sign unseen nor jump onto it when the feed is cleared.

namespace {
QByteArray fixed(double value, int decimals)
{
    // Not printf: the process runs under the user's locale, and the sign wants a point.
    return QByteArray::number(value, 'f', decimals);
}
} // namespace

void CTavrelDlg::OnRaceTimeKillFocus() { SendRaceTime(false); }

void CTavrelDlg::OnCountdown()
{
    if (IsDlgButtonChecked(IDC_COUNTDOWN)) {
        m_race.m_bCountdown = true;
    } else {
        m_race.m_bCountdown = false;
        OnTimerStop();
    }
    UpdateControlStates();
}

void CTavrelDlg::OnTimerSet()
{
    CDlgTimer dlg(this);
    if (dlg.DoModal() != IDOK)
        return;
    const TimerLength& length = dlg.Result();
    m_race.m_dRaceTime = length.hours * 3600 + length.minutes * 60 + length.seconds;
    SetDlgItemText(IDC_RACE_TIME, fixed(m_race.m_dRaceTime, 3));
    m_race.m_bTimerRestart = true;
    SendRaceTime(false);
}

void CTavrelDlg::OnTimerStart()
{
    if (m_race.m_bTimerRestart) {
        m_PerfTimer.start(true);
        m_race.m_bTimerRestart = false;
    } else {
        // Resume: a stopped clock runs on from where it stopped. (Start is disabled while the
        // clock runs; should it be called then all the same, the clock starts over.)
        m_PerfTimer.start(m_PerfTimer.isRunning());
    }
    SetTimer(TIMER_COUNTDOWN, 100);
    EnableItem(IDC_TIMER_SET, false);
    EnableItem(IDC_TIMER_START, false);
    EnableItem(IDC_TIMER_STOP, true);
    EnableItem(IDC_TIMER_RESET, true);
}

void CTavrelDlg::OnCountdownTick()
{
    const double remaining = m_race.m_dRaceTime - m_PerfTimer.elapsed();
    if (remaining > 0) {
        SetDlgItemText(IDC_RACE_TIME, fixed(remaining, 1));
    } else {
        m_PerfTimer.stop();
        SetDlgItemText(IDC_RACE_TIME, "0.000");
        KillTimer(TIMER_COUNTDOWN);
        EnableItem(IDC_TIMER_SET, true);
        EnableItem(IDC_TIMER_START, true);
        EnableItem(IDC_TIMER_STOP, false);
        EnableItem(IDC_TIMER_RESET, true);
        // m_race.m_bTimerRestart stays clear: Start now resumes the expired clock and the first tick
        // runs out again; Set or Reset brings the full time back.
    }
    // Every tick sends, changed or not: the sign follows the edit ten times a second.
    SendRaceTime(false);
}

bool CTavrelDlg::CountdownRunning() const { return m_PerfTimer.isRunning(); }

void CTavrelDlg::StopCountdownForFeed()
{
    if (!CountdownRunning())
        return;
    KillTimer(TIMER_COUNTDOWN);
    m_PerfTimer.stop();
    // The edit keeps what was left, as Stop leaves it; nothing goes to the sign, whose time
    // field now follows the feed.
    const double remaining = m_race.m_dRaceTime - m_PerfTimer.elapsed();
    SetDlgItemText(IDC_RACE_TIME, remaining > 0 ? fixed(remaining, 1) : QByteArray("0.000"));
}

void CTavrelDlg::OnTimerStop()
{
    KillTimer(TIMER_COUNTDOWN);
    m_PerfTimer.stop();
    const double remaining = m_race.m_dRaceTime - m_PerfTimer.elapsed();
    SetDlgItemText(IDC_RACE_TIME, remaining > 0 ? fixed(remaining, 1) : QByteArray("0.000"));
    SendRaceTime(false);
    EnableItem(IDC_TIMER_SET, true);
    EnableItem(IDC_TIMER_START, true);
    EnableItem(IDC_TIMER_STOP, false);
    EnableItem(IDC_TIMER_RESET, true);
}

void CTavrelDlg::OnTimerReset()
{
    // A running countdown goes on from the full time; a stopped one waits for Start.
    if (m_PerfTimer.isRunning())
        m_PerfTimer.start(true);
    else
        m_race.m_bTimerRestart = true;
    SetDlgItemText(IDC_RACE_TIME, fixed(m_race.m_dRaceTime, 3));
    SendRaceTime(false);
}
