#include "dialogs/SelectPortDlg.h"
#include "io/PortList.h"
#include "io/SerialPort.h"
#include "sign/SignFormat.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <cerrno>

const DialogDef& SelectPortTemplate()
{
    using K = CtlKind;
    static const DialogDef def{
        129,
        "Select COM Port",
        185,
        113,
        {
            {IDOK, K::DefPushButton, "OK", 43, 96, 50, 14, TabStop},
            {IDCANCEL, K::PushButton, "Cancel", 99, 96, 50, 14, TabStop},
            {CDlgSelectPort::IDC_PORT_LIST, K::ListBox, "", 6, 12, 96, 77, Sorted | VScroll | Border | TabStop},
            {CDlgSelectPort::IDC_BAUD_COMBO, K::ComboBox, "", 106, 12, 77, 73, VScroll | TabStop},
            {-1, K::Static, "Port", 22, 2, 52, 8, AlignCenter},
            {-1, K::Static, "Data Rate", 114, 2, 52, 8, AlignCenter},
            // Below the closed rate box, where the list's height leaves room.
            {CDlgSelectPort::IDC_PORT_INFO, K::Static, "", 106, 30, 77, 59, AlignLeft | NoPrefix},
        }};
    return def;
}

CDlgSelectPort::CDlgSelectPort(const PortChoice& initial, QWidget* parent)
    : CDialogBase(SelectPortTemplate(), parent), m_choice(initial)
{
    m_listPorts = Item<QListWidget>(IDC_PORT_LIST);
    m_comboBaud = Item<QComboBox>(IDC_BAUD_COMBO);
    m_staticPortInfo = Item<QLabel>(IDC_PORT_INFO);
    m_listPorts->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_listPorts, &QListWidget::itemSelectionChanged, this, [this] { ShowPortInfo(); });
    // The rates the template lists; anything else can be typed.
    m_comboBaud->addItems({"1200", "4800", "9600", "19200", "57600", "115200"});
    m_comboBaud->setCurrentIndex(-1);
    // The template's height is that of the box with its list open; the box itself is one line
    // high (which leaves the room below it to the port details), and its list opens below it
    // with every rate in view.
    m_comboBaud->resize(m_comboBaud->width(), m_comboBaud->sizeHint().height());
    m_comboBaud->setMaxVisibleItems(m_comboBaud->count());

    // Typing over the shown rate leaves no rate selected, so OK keeps the rate it was given:
    // only a rate picked from the list is taken.
    QComboBox* combo = m_comboBaud;
    connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [combo](const QString& typed) {
        const int index = combo->currentIndex();
        if (index < 0 || combo->itemText(index) == typed)
            return;
        QLineEdit* edit = combo->lineEdit();
        const int cursor = edit->cursorPosition();
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(-1);
        edit->setText(typed);
        edit->setCursorPosition(cursor);
    });
}

bool CDlgSelectPort::OnInitDialog()
{
    std::vector<unsigned> ports;
    EnumComPorts(ports);
    // The list sorts as text: "Com 10" stands before "Com 2".
    for (unsigned n : ports)
        m_listPorts->addItem(QStringLiteral("Com %1").arg(n));

    const QString wanted = QStringLiteral("Com %1").arg(m_choice.port);
    m_listPorts->clearSelection();
    m_listPorts->setCurrentRow(-1);
    for (int row = 0; row < m_listPorts->count(); ++row) {
        if (m_listPorts->item(row)->text() == wanted) {
            m_listPorts->setCurrentRow(row);
            m_listPorts->scrollToItem(m_listPorts->item(row));
            break;
        }
    }

    // An unlisted rate (2400) leaves the box without a selection.
    m_comboBaud->setCurrentIndex(m_comboBaud->findText(QString::number(m_choice.rate), Qt::MatchExactly));
    return true;
}

QString CDlgSelectPort::PortInfoText(int port, const CSerialPort::PortProbe& probe)
{
    QString state;
    switch (probe.state) {
    case CSerialPort::PortState::Free: state = QStringLiteral("free"); break;
    case CSerialPort::PortState::Busy:
        state = QStringLiteral("busy: ") + CSerialPort::ReasonText(EBUSY, probe.owner);
        break;
    case CSerialPort::PortState::NotPermitted:
        state = QStringLiteral("not permitted: add the user to the dialout group");
        break;
    case CSerialPort::PortState::Absent: state = CSerialPort::ReasonText(ENOENT); break;
    }
    return (probe.path.isEmpty() ? QStringLiteral("COM%1").arg(port) : probe.path) + QLatin1Char('\n') + state;
}

// The entries keep their bare "Com n" texts; what lies behind the selected one is shown
// beside the list, looked at afresh each time: the device path and whether this user may
// open it now.
void CDlgSelectPort::ShowPortInfo()
{
    const QList<QListWidgetItem*> selected = m_listPorts->selectedItems();
    if (selected.isEmpty()) {
        m_staticPortInfo->clear();
        m_staticPortInfo->setToolTip(QString());
        return;
    }
    const int port = LeadingInt(selected.first()->text().toLatin1().mid(4));
    const QString text = PortInfoText(port, CSerialPort::Probe(port));
    m_staticPortInfo->setText(text);
    // A long path may not fit beside the list.
    m_staticPortInfo->setToolTip(text);
}

void CDlgSelectPort::OnOK()
{
    const QList<QListWidgetItem*> selected = m_listPorts->selectedItems();
    if (!selected.isEmpty())
        m_choice.port = LeadingInt(selected.first()->text().toLatin1().mid(4));
    if (m_comboBaud->currentIndex() >= 0)
        m_choice.rate = LeadingInt(m_comboBaud->currentText().toLatin1());
    EndDialog(IDOK);
}
