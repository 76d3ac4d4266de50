#include "feed/TcpIpSettingsDlg.h"
#include "platform/IpAddressCtrl.h"

#include <QLineEdit>
#include <climits>

const DialogDef& TcpIpSettingsTemplate()
{
    using K = CtlKind;
    static const DialogDef def{162,
                               "Network Connection",
                               228,
                               66,
                               {
                                   {IDOK, K::DefPushButton, "OK", 171, 7, 50, 14, TabStop},
                                   {IDCANCEL, K::PushButton, "Cancel", 171, 24, 50, 14, TabStop},
                                   {CDlgTcpIpSettings::IDC_IPADDRESS, K::IpAddress, "", 55, 14, 97, 14, TabStop},
                                   {CDlgTcpIpSettings::IDC_PORT, K::Edit, "", 55, 35, 63, 14,
                                    DigitsOnly | AutoHScroll | Border | TabStop},
                                   {-1, K::Static, "IP Address:", 13, 16, 38, 10, AlignRight},
                                   {-1, K::Static, "Port:", 19, 37, 31, 10, AlignRight},
                               }};
    return def;
}

CDlgTcpIpSettings::CDlgTcpIpSettings(QWidget* parent) : CDialogBase(TcpIpSettingsTemplate(), parent) {}

bool CDlgTcpIpSettings::OnInitDialog()
{
    SetDlgItemText(IDC_IPADDRESS, m_strAddress);
    SetDlgItemText(IDC_PORT, QByteArray::number(m_nPort));
    return true;
}

void CDlgTcpIpSettings::OnOK()
{
    m_strAddress = GetDlgItemText(IDC_IPADDRESS);
    // The port is the text's leading digits (0 when there are none); nothing else is checked,
    // so a bad port shows up as a failed connection. A digit run too long for an int
    // saturates rather than wrapping into some other port.
    long long port = 0;
    for (const char c : GetDlgItemText(IDC_PORT)) {
        if (c < '0' || c > '9')
            break;
        port = std::min<long long>(port * 10 + (c - '0'), INT_MAX);
    }
    m_nPort = int(port);
    EndDialog(IDOK);
}
