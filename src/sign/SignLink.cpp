#include "app/TavrelDlg.h"
#include "platform/Hooks.h"
#include "platform/Label.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "sign/SelectPortDlg.h"
#include "sign/SignLink.h"

namespace {
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);

QByteArray portStatus(int port, int baud, const char* state)
{
    return QString::asprintf("COM %i: %i bps %s", port, baud, state).toLatin1();
}

// Is device n there? Present and free, or present and held by someone (the console's own
// open sign port among them), or present but out of this user's reach: the list shows all
// three, and the dialog says which for the selected entry.
bool probePort(int n)
{
    return CSerialPort::Probe(n).state != CSerialPort::PortState::Absent;
}
} // namespace

bool EnumComPorts(std::vector<unsigned>& ports)
{
    ports.clear();
    for (unsigned n = 1; n <= 255; ++n) {
        if (probePort(int(n)))
            ports.push_back(n);
    }
    return true;
}

void CTavrelDlg::OnSetPort()
{
    CDlgSelectPort dlg(this);
    dlg.m_nPort = ReadSetting(kKeyComPort, 1);
    dlg.m_nBaud = ReadSetting(kKeyBaud, 9600);
    if (dlg.DoModal() != IDOK || dlg.m_nPort <= 0)
        return;
    WriteSetting(kKeyComPort, dlg.m_nPort);
    WriteSetting(kKeyBaud, dlg.m_nBaud);
    if (m_SignPort.IsOpen())
        CloseSignPort();
    Label(IDC_PORT_STATUS)->SetText(portStatus(dlg.m_nPort, dlg.m_nBaud, "CLOSED")).SetBkColor(kRed);
    EnableItem(IDC_OPEN_PORT, true);
    EnableItem(IDC_CLOSE_PORT, false);
}

void CTavrelDlg::OnOpenPort()
{
    const int port = ReadSetting(kKeyComPort, 0);
    const int baud = ReadSetting(kKeyBaud, 9600);
    if (m_SignPort.IsOpen())
        return;
    if (OpenSignPort()) {
        Label(IDC_PORT_STATUS)->SetText(portStatus(port, baud, "OPEN")).SetBkColor(kGreen);
        UpdateControlStates();
        if (m_bUseDataFeed)
            OnRefresh();
        return;
    }
    Label(IDC_PORT_STATUS)->SetText(portStatus(port, baud, "FAIL")).SetBkColor(kRed);
    // The fixed line first, then why: the same words for no port, a busy port, a forbidden
    // one and an absent one would leave the operator guessing.
    const QString reason = port <= 0 ? QStringLiteral("no sign port chosen yet: use Set Port")
                                     : m_SignPort.LastErrorText();
    TvMessageBox(this, QString::asprintf("Unable to Open COM %i", port).toLatin1() + '\n' + reason.toLatin1());
    UpdateControlStates();
}

bool CTavrelDlg::OpenSignPort()
{
    const int port = ReadSetting(kKeyComPort, 1);
    const int baud = ReadSetting(kKeyBaud, 9600);
    try {
        if (!m_SignPort.Open(port, baud, CSerialPort::NoParity, 8, CSerialPort::OneStopBit,
                             CSerialPort::NoFlowControl, false))
            return false;
        m_SignPort.Flush();
    } catch (const CSerialException&) {
        // The device is there but refuses the line (an unsupported rate, not a terminal):
        // as good as absent, and it must not stay held.
        m_SignPort.Close();
        UpdateControlStates();
        return false;
    }
    m_bSignFailureShown = false;
    UpdateControlStates();
    return true;
}

void CTavrelDlg::OnClosePort()
{
    const int port = ReadSetting(kKeyComPort, 0);
    const int baud = ReadSetting(kKeyBaud, 9600);
    CloseSignPort();
    Label(IDC_PORT_STATUS)->SetText(portStatus(port, baud, "CLOSED")).SetBkColor(kRed);
    UpdateControlStates();
}

void CTavrelDlg::CloseSignPort()
{
    KillTimer(TIMER_DQ_BLINK);
    try {
        m_SignPort.Close();
    } catch (const CSerialException&) {
        TvMessageBox(this, "Cannot Close Port");
    }
    m_bSignFailureShown = false;
}

void CTavrelDlg::OnActionFailed(const std::exception& failure)
{
    // Only sign writes raise this here (the feed reader has its own port on its own thread).
    // The first failure on an open port tells the operator why; the ones after it, until the
    // port is closed or opened again, are the same news.
    if (dynamic_cast<const CSerialException*>(&failure)) {
        if (m_bSignFailureShown)
            return;
        m_bSignFailureShown = true;
    }
    CDialogBase::OnActionFailed(failure);
}
