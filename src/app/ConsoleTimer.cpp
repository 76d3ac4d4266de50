#include "app/TavrelDlg.h"
#include "controls/LedButton.h"
#include "platform/Label.h"

// One handler for the console's window timers.
void CTavrelDlg::OnTimer(int id)
{
    switch (id) {
    case TIMER_COUNTDOWN:
        OnCountdownTick();
        break;
    case TIMER_DQ_BLINK: {
        CLedButton* led = Led(IDC_DQ_LED);
        led->SetLedState(led->GetLedState() != 1 ? 1 : 0);
        break;
    }
    case TIMER_CONNECT_BLINK: {
        CLabel* label = Label(IDC_FEED_STATUS);
        if (m_bConnectBlink) {
            label->SetText(m_strFeedAddress + ":" + QByteArray::number(m_nFeedPort));
            label->SetBkColor(QColor(255, 255, 0));
            m_bConnectBlink = false;
        } else {
            label->SetText("Connecting...");
            m_bConnectBlink = true;
        }
        break;
    }
    case TIMER_FEED_HEALTH:
        CheckFeedHealth();
        break;
    case TIMER_FEED_RECONNECT:
        ReconnectNow();
        break;
    case TIMER_TIME_OF_DAY:
        SendTimeOfDay();
        break;
    default:
        break;
    }
}
