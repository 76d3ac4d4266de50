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
        UpdateControlStates();
        // Following the feed, the sign is brought up to date at once: Refresh sends the
        // feed's flag as the next "$F" would (an override the operator started stays one).
        if (m_race.m_bUseDataFeed)
            OnRefresh();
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
    m_bSignFailing = false;
    UpdateControlStates();
    return true;
}

void CTavrelDlg::OnClosePort()
{
    CloseSignPort();
    ShowPortStatus("CLOSED", kStatusRed);
    UpdateControlStates();
}

void CTavrelDlg::CloseSignPort()
{
    KillTimer(TIMER_DQ_BLINK);
    m_SignPort.Close();
    m_bSignFailing = false;
}

void CTavrelDlg::ShowSignReceiving(bool receiving)
{
    if (receiving)
        ShowPortStatus("OPEN", kStatusGreen);
    else
        ShowPortStatus("NOT RECEIVING", kStatusRed);
}

// Label 1006: the stored port, its rate and its state; a console with no port chosen yet says
// so rather than naming a COM 0 that does not exist.
void CTavrelDlg::ShowPortStatus(const char* state, const QColor& colour)
{
    const int port = ReadSetting(kKeyComPort);
    const int baud = ReadSetting(kKeyBaud);
    const QByteArray text =
        port <= 0 ? QByteArray(kNoSignPortText) : QString::asprintf("COM %i: %i bps %s", port, baud, state).toLatin1();
    Label(IDC_PORT_STATUS)->SetText(text).SetBkColor(colour);
}

void CTavrelDlg::OnActionFailed(const std::exception& failure)
{
    // Only sign writes raise this here (the feed reader has its own port on its own thread).
    const auto* serial = dynamic_cast<const CSerialException*>(&failure);
    const bool signWrite = serial != nullptr;
    QByteArray text(failure.what());
    // A device that went away is named with the next step. Close Port comes first: while the
    // dead device is held open, an adapter plugged back in comes up under another name.
    if (const QString gone = serial ? m_SignPort.GoneText(serial->GetError()) : QString(); !gone.isEmpty())
        text = gone.toLatin1() + ".\nPress Close Port, plug the sign back in, then press Open Port.";
    if (signWrite) {
        // The label changes now, in order with the writes: the next write that goes through
        // turns it back (SendToSign).
        if (m_bSignFailing)
            return;
        m_bSignFailing = true;
        ShowSignReceiving(false);
        // While the box of an earlier episode is still up, the label alone tells of this one.
        if (m_bSignBoxPending)
            return;
        m_bSignBoxPending = true;
    }
    // Posted, not shown here: the action may be the handling of a feed batch, and a modal box
    // inside it would hold the reader's hand-off until OK. From the window's own loop the box
    // lets the feed's next batches through while it is up.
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
