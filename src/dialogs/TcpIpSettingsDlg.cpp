#include "dialogs/TcpIpSettingsDlg.h"
#include "platform/IpAddressCtrl.h"
#include "sign/LeadingDigits.h"

#include <QAbstractButton>
#include <QLineEdit>

const DialogDef& TcpIpSettingsTemplate()
{
    using K = CtlKind;
    static const DialogDef def{
        162,
        "Network Connection",
        228,
        70,
        {
            {IDOK, K::DefPushButton, "OK", 171, 7, 50, 14, TabStop},
            {IDCANCEL, K::PushButton, "Cancel", 171, 24, 50, 14, TabStop},
            {CDlgTcpIpSettings::IDC_IPADDRESS, K::IpAddress, "", 55, 14, 97, 14, TabStop},
            {CDlgTcpIpSettings::IDC_PORT, K::Edit, "", 55, 35, 63, 14, DigitsOnly | AutoHScroll | Border | TabStop},
            {-1, K::Static, "IP Address:", 13, 16, 38, 10, AlignRight},
            {-1, K::Static, "Port:", 19, 37, 31, 10, AlignRight},
            {CDlgTcpIpSettings::IDC_AUTO_RECONNECT, K::CheckBox, "Reconnect automatically", 55, 54, 110, 10, TabStop},
        }};
    return def;
}

CDlgTcpIpSettings::CDlgTcpIpSettings(QWidget* parent) : CDialogBase(TcpIpSettingsTemplate(), parent)
{
    // A click is the operator setting the option, even one that puts the box back as it was.
    connect(Item<QAbstractButton>(IDC_AUTO_RECONNECT), &QAbstractButton::clicked, this,
            [this] { m_bAutoReconnectSet = true; });
}

bool CDlgTcpIpSettings::OnInitDialog()
{
    SetDlgItemText(IDC_IPADDRESS, m_strAddress);
    SetDlgItemText(IDC_PORT, QByteArray::number(m_nPort));
    CheckDlgButton(IDC_AUTO_RECONNECT, m_bAutoReconnect);
    return true;
}

void CDlgTcpIpSettings::OnOK()
{
    m_strAddress = GetDlgItemText(IDC_IPADDRESS);
    // The port is the text's leading digits (0 when there are none); nothing else is checked,
    // so a bad port shows up as a failed connection. A digit run too long for an int
    // saturates rather than wrapping into some other port.
    const QByteArray port = GetDlgItemText(IDC_PORT);
    m_nPort = digitsAtStart(std::string_view(port.constData(), std::size_t(port.size())));
    m_bAutoReconnect = IsDlgButtonChecked(IDC_AUTO_RECONNECT);
    EndDialog(IDOK);
}
