#pragma once
#include "io/SerialPort.h"
#include "platform/DialogBase.h"

class QComboBox;
class QLabel;
class QListWidget;

// The sign's port number and data rate, as the Select COM Port dialog opens with them and as
// the operator leaves them.
struct PortChoice
{
    int port = 0;
    int rate = 0;
};

// Dialog template 129: "Select COM Port". It opens on the choice it is given; after OK,
// Result() holds the port selected and the rate picked from the list (either one left as it
// was when none is).
class CDlgSelectPort : public CDialogBase
{
    Q_OBJECT
public:
    enum { IDC_PORT_LIST = 1001, IDC_BAUD_COMBO = 1004, IDC_PORT_INFO = 1005 };

    explicit CDlgSelectPort(const PortChoice& initial = {}, QWidget* parent = nullptr);

    const PortChoice& Result() const { return m_choice; }

    QListWidget* m_listPorts = nullptr; // IDC_PORT_LIST
    QComboBox* m_comboBaud = nullptr;   // IDC_BAUD_COMBO
    QLabel* m_staticPortInfo = nullptr; // IDC_PORT_INFO: the selected port's device and state

    // What IDC_PORT_INFO says of port number `port`: its device path over its state ("free",
    // "busy: in use by another program (pid 42)", "not permitted: add the user to the dialout
    // group", "no such device").
    static QString PortInfoText(int port, const CSerialPort::PortProbe& probe);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ShowPortInfo();

    PortChoice m_choice;
};

// Template 129.
const DialogDef& SelectPortTemplate();
