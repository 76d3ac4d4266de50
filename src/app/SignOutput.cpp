#include "app/TavrelDlg.h"
#include "controls/LedButton.h"
#include "platform/Grid.h"
#include "platform/Label.h"

#include <QApplication>
#include <QPalette>

// The console's output routines keep their names and hand the work to the race model's sign
// writer (race/SignWriter); here is what the window does for the model: the sign's port with
// its failure episode and lamp, and the labels, grid and lamps the model asks to show.

int CTavrelDlg::SendToSign(const QByteArray& command) { return m_writer.sendToSign(command); }
void CTavrelDlg::SendFlag(int nFlag, bool bForce) { m_writer.sendFlag(nFlag, bForce); }
void CTavrelDlg::SendLaps(unsigned char mode) { m_writer.sendLaps(mode); }
void CTavrelDlg::SendRaceTime(bool bForce) { m_writer.sendRaceTime(bForce); }
void CTavrelDlg::SendPosition(int nPos, QByteArray strText, bool bForce)
{
    m_writer.sendPosition(nPos, strText, bForce);
}
void CTavrelDlg::SendDQ() { m_writer.sendDQ(); }
void CTavrelDlg::SendTimeOfDay() { m_writer.sendTimeOfDay(LocalTimeNow()); }

bool CTavrelDlg::isOpen() const { return m_SignPort.IsOpen(); }

void CTavrelDlg::write(const QByteArray& bytes)
{
    // A failed write throws out of the action in progress (see OnActionFailed).
    m_SignPort.Write(bytes.constData(), std::size_t(bytes.size()));
    if (m_bSignFailing) {
        // The sign takes bytes again: the failure episode is over.
        m_bSignFailing = false;
        ShowSignReceiving(true);
    }
    Led(IDC_SIGN_LED)->SetLedState(1);
}

void CTavrelDlg::showFeedLaps(const QByteArray& text) { Label(IDC_FEED_LAPS)->SetText(text); }
void CTavrelDlg::showFeedTime(const QByteArray& text) { Label(IDC_FEED_TIME)->SetText(text); }

void CTavrelDlg::showFlagStatus(const QByteArray& name, bool override)
{
    CLabel* status = Label(IDC_FLAG_STATUS);
    if (override) {
        status->SetText("OVERRIDE").SetTextColor(kStatusLightText).SetBkColor(kStatusRed);
    } else {
        status->SetText(name).SetTextColor(kStatusDarkText).SetBkColor(QApplication::palette().color(QPalette::Button));
    }
    // Queued, not immediate: the feed's "$F" heartbeat arrives every second with the same
    // flag, and painting synchronously ahead of the sign write only delays the sign.
    status->update();
}

void CTavrelDlg::showPositionCar(int nRow, const QByteArray& car)
{
    m_gridPositions->SetItemText(nRow, 1, car);
    m_gridPositions->Refresh();
}

void CTavrelDlg::showDQ(bool shown)
{
    Led(IDC_DQ_LED)->SetLedState(shown ? 1 : 0);
    if (shown)
        SetTimer(TIMER_DQ_BLINK, 500);
    else
        KillTimer(TIMER_DQ_BLINK);
}

void CTavrelDlg::showTimeOfDay(const QByteArray& text) { SetDlgItemText(IDC_TIME_OF_DAY, text); }

void CTavrelDlg::feedLineSeen()
{
    // The lamp lights for 200 ms after every line.
    if (CLedButton* led = Led(IDC_FEED_LED)) {
        led->SetLedState(0);
        led->SetFallbackTimer(TIMER_FEED_LED, 200, 0);
        led->SetLedState(1);
    }
}
