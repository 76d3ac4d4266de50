#pragma once
#include "platform/DialogBase.h"

#include <QByteArray>

// The "Network Connection" dialog (template 162): the feed server's address and port. The
// caller fills m_strAddress and m_nPort before the modal run and reads them after OK.
class CDlgTcpIpSettings : public CDialogBase
{
    Q_OBJECT
public:
    explicit CDlgTcpIpSettings(QWidget* parent = nullptr);

    QByteArray m_strAddress;
    int m_nPort = 0;

    enum : int { IDC_IPADDRESS = 1040, IDC_PORT = 1041 };

protected:
    bool OnInitDialog() override;
    void OnOK() override;
};

// Template 162.
const DialogDef& TcpIpSettingsTemplate();
