#include "app/TavrelDlg.h"
#include "controls/LedButton.h"

// One handler for the console's window timers: the race console's clocks (the countdown, the
// time of day), the window's own animations (the DQ lamp, the connecting feed label) and the
// feed link's watch and pauses.
void CTavrelDlg::OnTimer(int id)
{
    switch (id) {
    case TIMER_COUNTDOWN: m_console.countdownTick(); break;
    case TIMER_TIME_OF_DAY: m_console.timeOfDayTick(); break;
    case TIMER_DQ_BLINK: {
        CLedButton* led = Led(IDC_DQ_LED);
        led->SetLedState(led->GetLedState() != 1 ? 1 : 0);
        break;
    }
    case TIMER_CONNECT_BLINK: ConnectBlinkTick(); break;
    case TIMER_FEED_HEALTH: m_link.checkHealth(); break;
    case TIMER_FEED_RECONNECT: m_link.reconnectNow(); break;
    default: break;
    }
}

void CTavrelDlg::tickEvery(RaceTick tick, int periodMs)
{
    const int id = tick == RaceTick::Countdown ? TIMER_COUNTDOWN : TIMER_TIME_OF_DAY;
    if (periodMs > 0)
        SetTimer(id, periodMs);
    else
        KillTimer(id);
}
