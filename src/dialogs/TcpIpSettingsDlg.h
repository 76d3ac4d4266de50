#pragma once
#include "platform/DialogBase.h"

#include <QByteArray>

// Where the console's feed comes from: the server's address and port, and whether a lost feed
// connection is brought back without the operator. autoReconnectSet says whether the operator
// clicked that box at all (only then is the option stored).
struct FeedTarget
{
    QByteArray address;
    int port = 0;
    bool autoReconnect = false;
    bool autoReconnectSet = false;
};

// The "Network Connection" dialog (template 162). It opens on the target it is given; after
// OK, Result() holds the operator's.
class CDlgTcpIpSettings : public CDialogBase
{
    Q_OBJECT
public:
    explicit CDlgTcpIpSettings(const FeedTarget& initial = {}, QWidget* parent = nullptr);

    const FeedTarget& Result() const { return m_target; }

    enum : int { IDC_IPADDRESS = 1040, IDC_PORT = 1041, IDC_AUTO_RECONNECT = 1075, IDC_ADDRESS_NOTE = 1076 };

    // The box text that refuses OK for this port text; empty for a port of 1 to 65535.
    static QByteArray PortRefusal(const QByteArray& port);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    FeedTarget m_target;
};

// Template 162.
const DialogDef& TcpIpSettingsTemplate();
