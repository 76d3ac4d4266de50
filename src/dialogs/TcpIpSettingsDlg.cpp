#include "dialogs/TcpIpSettingsDlg.h"
#include "platform/Hooks.h"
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
        88,
        {
            {IDOK, K::DefPushButton, "OK", 171, 7, 50, 14, TabStop},
            {IDCANCEL, K::PushButton, "Cancel", 171, 24, 50, 14, TabStop},
            {CDlgTcpIpSettings::IDC_IPADDRESS, K::IpAddress, "", 55, 14, 97, 14, TabStop},
            {CDlgTcpIpSettings::IDC_PORT, K::Edit, "", 55, 35, 63, 14, DigitsOnly | AutoHScroll | Border | TabStop},
            {-1, K::Static, "IP Address:", 13, 16, 38, 10, AlignRight},
            {-1, K::Static, "Port:", 19, 37, 31, 10, AlignRight},
            {CDlgTcpIpSettings::IDC_AUTO_RECONNECT, K::CheckBox, "Reconnect automatically", 55, 54, 110, 10, TabStop},
            // What the address entry changed or refused of what was typed.
            {CDlgTcpIpSettings::IDC_ADDRESS_NOTE, K::Static, "", 13, 67, 208, 18, 0},
        }};
    return def;
}

CDlgTcpIpSettings::CDlgTcpIpSettings(const FeedTarget& initial, QWidget* parent)
    : CDialogBase(TcpIpSettingsTemplate(), parent), m_target(initial)
{
    m_target.autoReconnectSet = false;
    // A click is the operator setting the option, even one that puts the box back as it was.
    connect(Item<QAbstractButton>(IDC_AUTO_RECONNECT), &QAbstractButton::clicked, this,
            [this] { m_target.autoReconnectSet = true; });
    connect(Item<CIpAddressCtrl>(IDC_IPADDRESS), &CIpAddressCtrl::noteChanged, this,
            [this](const QString& note) { SetDlgItemText(IDC_ADDRESS_NOTE, note.toLatin1()); });
}

QByteArray CDlgTcpIpSettings::PortRefusal(const QByteArray& port)
{
    const int value = digitsAtStart(std::string_view(port.constData(), std::size_t(port.size())));
    if (!port.isEmpty() && value >= 1 && value <= 65535)
        return {};
    QByteArray text = "The port must be a number from 1 to 65535";
    return port.isEmpty() ? text + "." : text + "; " + port + " is not one.";
}

bool CDlgTcpIpSettings::OnInitDialog()
{
    SetDlgItemText(IDC_IPADDRESS, m_target.address);
    SetDlgItemText(IDC_PORT, QByteArray::number(m_target.port));
    CheckDlgButton(IDC_AUTO_RECONNECT, m_target.autoReconnect);
    return true;
}

void CDlgTcpIpSettings::OnOK()
{
    // A port typed that no connection can use is refused here, naming the range, rather than
    // stored and found out at the next connection. The field takes digits only; a run too long
    // for an int saturates and is refused like any other number over 65535. A port left as the
    // dialog showed it is taken as before: 0 is how a first run says that no feed server is set
    // yet, and OK for the address or the reconnect option alone must not ask for one.
    const QByteArray port = GetDlgItemText(IDC_PORT);
    const QByteArray refusal = port == QByteArray::number(m_target.port) ? QByteArray() : PortRefusal(port);
    if (!refusal.isEmpty()) {
        TvMessageBox(this, refusal);
        if (QWidget* field = GetDlgItem(IDC_PORT)) {
            field->setFocus();
            Item<QLineEdit>(IDC_PORT)->selectAll();
        }
        return;
    }
    m_target.address = GetDlgItemText(IDC_IPADDRESS);
    m_target.port = digitsAtStart(std::string_view(port.constData(), std::size_t(port.size())));
    m_target.autoReconnect = IsDlgButtonChecked(IDC_AUTO_RECONNECT);
    EndDialog(IDOK);
}
