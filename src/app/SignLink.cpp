#include "app/TavrelDlg.h"
#include "dialogs/SelectPortDlg.h"
#include "platform/Hooks.h"
#include "platform/Label.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

void CTavrelDlg::OnSetPort()
{
    CDlgSelectPort dlg({ReadSetting(kKeyComPort), ReadSetting(kKeyBaud)}, this);
    if (dlg.DoModal() != IDOK || dlg.Result().port <= 0)
        return;
    WriteSetting(kKeyComPort, dlg.Result().port);
    WriteSetting(kKeyBaud, dlg.Result().rate);
    if (m_SignPort.IsOpen())
        CloseSignPort();
    ShowPortStatus("CLOSED", kStatusRed);
    EnableItem(IDC_OPEN_PORT, true);
    EnableItem(IDC_CLOSE_PORT, false);
}

void CTavrelDlg::OnOpenPort()
{
    const int port = ReadSetting(kKeyComPort);
    if (m_SignPort.IsOpen())
        return;
    if (OpenSignPort()) {
        ShowSignReceiving(true);
        // Following the feed, the race console brings the sign up to date at once.
        m_console.signPortOpened();
        return;
    }
    ShowPortStatus("FAIL", kStatusRed);
    // The fixed line first, then why: the same words for no port, a busy port, a forbidden
    // one and an absent one would leave the operator guessing.
    const QString reason =
        port <= 0 ? QStringLiteral("no sign port chosen yet: use Set Port") : m_SignPort.LastErrorText();
    TvMessageBox(this, QString::asprintf("Unable to Open COM %i", port).toLatin1() + '\n' + reason.toLatin1());
    UpdateControlStates();
}

bool CTavrelDlg::OpenSignPort()
{
    const int port = ReadSetting(kKeyComPort);
    const int baud = ReadSetting(kKeyBaud);
    try {
        if (!m_SignPort.Open(port, baud, CSerialPort::NoParity, 8, CSerialPort::OneStopBit, CSerialPort::NoFlowControl,
                             false))
            return false;
        m_SignPort.Flush();
    } catch (const CSerialException&) {
        // The device is there but refuses the line (an unsupported rate, not a terminal):
        // as good as absent, and it must not stay held.
        m_SignPort.Close();
        UpdateControlStates();
        return false;
    }
    UpdateControlStates();
    return true;
}

void CTavrelDlg::OnClosePort()
{
    CloseSignPort();
    ShowPortStatus("CLOSED", kStatusRed);
    m_console.signPortClosed();
}

void CTavrelDlg::CloseSignPort()
{
    // Closing ends a failure episode too (the port's own record of it).
    KillTimer(TIMER_DQ_BLINK);
    m_SignPort.Close();
}

void CTavrelDlg::ShowSignReceiving(bool receiving)
{
    if (receiving)
        ShowPortStatus("OPEN", kStatusGreen);
    else
        ShowPortStatus("NOT RECEIVING", kStatusRed);
}

// Label IDC_PORT_STATUS: the stored port, its rate and its state; a console with no port chosen yet says
// so rather than naming a COM 0 that does not exist.
void CTavrelDlg::ShowPortStatus(const char* state, const QColor& colour)
{
    const int port = ReadSetting(kKeyComPort);
    const int baud = ReadSetting(kKeyBaud);
    const QByteArray text =
        port <= 0 ? QByteArray(kNoSignPortText) : QString::asprintf("COM %i: %i bps %s", port, baud, state).toLatin1();
    Label(IDC_PORT_STATUS)->SetText(text).SetBkColor(colour);
}

// Only sign writes raise a serial failure inside an action (the feed reader has its own port on
// its own thread), and the write has said it already (signFailureStarted).
void CTavrelDlg::OnActionFailed(const std::exception& failure)
{
    if (dynamic_cast<const CSerialException*>(&failure))
        return;
    postFailureBox(failure.what(), false);
}

// The first failed write of an episode. The label changes now, in order with the writes: the
// next write that goes through turns it back (write).
void CTavrelDlg::signFailureStarted(const CSerialException& failure)
{
    ShowSignReceiving(false);
    // While the box of an earlier episode is still up, the label alone tells of this one.
    if (m_bSignBoxPending)
        return;
    m_bSignBoxPending = true;
    QByteArray text(failure.what());
    // A device that went away is named with the next step. Close Port comes first: while the
    // dead device is held open, an adapter plugged back in comes up under another name.
    if (const QString gone = m_SignPort.GoneText(failure.GetError()); !gone.isEmpty())
        text = gone.toLatin1() + ".\nPress Close Port, plug the sign back in, then press Open Port.";
    postFailureBox(text, true);
}

// Posted, not shown here: the action may be the handling of a feed batch, and a modal box inside
// it would hold the reader's hand-off until OK. From the window's own loop the box lets the
// feed's next batches through while it is up.
void CTavrelDlg::postFailureBox(const QByteArray& text, bool signWrite)
{
    QMetaObject::invokeMethod(
        this,
        [this, text, signWrite] {
            if (!IsEnded())
                TvMessageBox(this, text);
            if (signWrite)
                m_bSignBoxPending = false;
        },
        Qt::QueuedConnection);
}
