#pragma once
#include "platform/DialogBase.h"
#include "platform/SerialPort.h"

class QComboBox;
class QLabel;
class QListWidget;

// Dialog template 129: "Select COM Port". The caller sets m_nPort and m_nBaud, runs the
// dialog and, after OK, reads them back.
class CDlgSelectPort : public CDialogBase
{
    Q_OBJECT
public:
    enum { IDC_PORT_LIST = 1001, IDC_BAUD_COMBO = 1004, IDC_PORT_INFO = 1005 };

    explicit CDlgSelectPort(QWidget* parent = nullptr);

    QListWidget* m_listPorts = nullptr; // control 1001
    QComboBox* m_comboBaud = nullptr;   // control 1004
    QLabel* m_staticPortInfo = nullptr; // control 1005: the selected port's device and state
    int m_nPort = 0;
    int m_nBaud = 0;

    static const DialogDef& Template129();

    // What control 1005 says of port number `port`: its device path over its state ("free",
    // "busy: in use by another program (pid 42)", "not permitted: add the user to the dialout
    // group", "no such device").
    static QString PortInfoText(int port, const CSerialPort::PortProbe& probe);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ShowPortInfo();
};
