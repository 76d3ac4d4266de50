#include "app/TavrelDlg.h"
#include "controls/LedButton.h"
#include "platform/Label.h"

// One handler for the console's window timers.
void CTavrelDlg::OnTimer(int id)
{
    switch (id) {
    case TIMER_COUNTDOWN: OnCountdownTick(); break;
    case TIMER_DQ_BLINK: {
        CLedButton* led = Led(IDC_DQ_LED);
        led->SetLedState(led->GetLedState() != 1 ? 1 : 0);
        break;
    }
    case TIMER_CONNECT_BLINK: {
        if (m_race.m_bConnectBlink) {
            ShowFeedTarget(kStatusYellow);
            m_race.m_bConnectBlink = false;
        } else {
            Label(IDC_FEED_STATUS)->SetText("Connecting...");
            m_race.m_bConnectBlink = true;
        }
        break;
    }
    case TIMER_FEED_HEALTH: CheckFeedHealth(); break;
    case TIMER_FEED_RECONNECT: ReconnectNow(); break;
    case TIMER_TIME_OF_DAY: SendTimeOfDay(); break;
    default: break;
    }
}
