#pragma once
#include "platform/DialogBase.h"

#include <QByteArray>

// The "Network Connection" dialog (template 162): the feed server's address and port, and
// whether a lost feed connection is brought back without the operator. The caller fills the
// public fields before the modal run and reads them after OK.
class CDlgTcpIpSettings : public CDialogBase
{
    Q_OBJECT
public:
    explicit CDlgTcpIpSettings(QWidget* parent = nullptr);

    QByteArray m_strAddress;
    int m_nPort = 0;
    // "Reconnect automatically": in and out; after OK, m_bAutoReconnectSet says whether the
    // operator clicked the box at all (only then is the option stored).
    bool m_bAutoReconnect = false;
    bool m_bAutoReconnectSet = false;

    enum : int { IDC_IPADDRESS = 1040, IDC_PORT = 1041, IDC_AUTO_RECONNECT = 1075, IDC_ADDRESS_NOTE = 1076 };

    // The box text that refuses OK for this port text; empty for a port of 1 to 65535.
    static QByteArray PortRefusal(const QByteArray& port);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
};

// Template 162.
const DialogDef& TcpIpSettingsTemplate();
