// The sign's serial link on a real console: the port probe, the Select COM Port dialog, opening
// and closing with their status texts, and what a failed write does.

#include "OtherProcess.h"
#include "sign/SignConsoleFixture.h"

#include "dialogs/SelectPortDlg.h"
#include "io/PortList.h"
#include "io/SerialRate.h"
#include "platform/Label.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using signtest::SignConsoleTest;

namespace {

QStringList entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QString selectedEntry(const QListWidget* list)
{
    const QList<QListWidgetItem*> sel = list->selectedItems();
    return sel.isEmpty() ? QString() : sel.first()->text();
}

// The lock file a terminal program writes for the device behind COMn.
void WriteForeignLock(const Pty& pty, qint64 pid)
{
    QFile lock(SerialLockDirs().first() + QStringLiteral("/LCK..") +
               QFileInfo(QFileInfo(pty.slavePath()).canonicalFilePath()).fileName());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write(QString::asprintf("%10lld\n", pid).toLatin1());
}

QByteArray sys(int err) { return QByteArray(std::strerror(err)); }

TEST_F(SignConsoleTest, ProbeListsPresentAndBusyPortsInOrder)
{
    auto p1 = MakePort(1);
    auto p2 = MakePort(2);
    auto p10 = MakePort(10);
    auto p200 = MakePort(200); // beyond the device map, reachable through its link
    auto busy = MakePort(3);
    CSerialPort holder; // another program holding it exclusively (also against root)
    ASSERT_TRUE(holder.Open(3));
    auto gone = MakePort(4);
    gone->unplug();
    Hide(4);
    QFile regular(QStringLiteral("COM5"));
    QFile::remove(QStringLiteral("COM5"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly)); // opens, though no sign would answer

    std::vector<unsigned> ports{99};
    EXPECT_TRUE(EnumComPorts(ports));
    EXPECT_EQ(ports, (std::vector<unsigned>{1, 2, 3, 5, 10, 200}));

    // The console's own open sign port is busy, and listed.
    Start();
    WriteSetting(kKeyComPort, 2);
    ASSERT_TRUE(m_dlg->ClickButton(1002));
    ASSERT_TRUE(m_dlg->SignSerialPort().IsOpen());
    EXPECT_TRUE(EnumComPorts(ports));
    EXPECT_EQ(ports, (std::vector<unsigned>{1, 2, 3, 5, 10, 200}));
    // The probe left the port to its holder: it still writes.
    m_dlg->RunAction([&] { m_dlg->Console().clearBoard(); });
    EXPECT_EQ(Received(*p2, 3), QByteArray("#R\r"));
    EXPECT_TRUE(m_boxes.isEmpty());
}

// Runs Set Port with the dialog answered by `answer`; returns what the dialog showed.
struct Shown
{
    QStringList list;
    QString selected;
    int comboIndex = -2;
    QString comboText;
    QString caption;
    QString info; // what the dialog says of the selected entry
};

class SetPort : public SignConsoleTest
{
protected:
    Shown RunSetPort(const std::function<void(CDlgSelectPort&)>& answer)
    {
        Shown shown;
        hooks::SetModalHook([&](CDialogBase& base) {
            auto& dlg = dynamic_cast<CDlgSelectPort&>(base);
            shown.caption = dlg.windowTitle();
            shown.list = entries(dlg.m_listPorts);
            shown.selected = selectedEntry(dlg.m_listPorts);
            shown.comboIndex = dlg.m_comboBaud->currentIndex();
            shown.comboText = dlg.m_comboBaud->currentText();
            shown.info = dlg.m_staticPortInfo->text();
            answer(dlg);
        });
        EXPECT_TRUE(m_dlg->ClickButton(1000));
        hooks::SetModalHook({});
        return shown;
    }
    static void Ok(CDlgSelectPort& dlg) { ASSERT_TRUE(dlg.ClickButton(1)); }
    static void Cancel(CDlgSelectPort& dlg) { ASSERT_TRUE(dlg.ClickButton(2)); }
    static void Select(CDlgSelectPort& dlg, const QString& entry)
    {
        const auto found = dlg.m_listPorts->findItems(entry, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << entry.toStdString();
        dlg.m_listPorts->setCurrentItem(found.first());
    }
    QByteArray Status() const { return m_dlg->GetDlgItemText(IDC_PORT_STATUS); }
    QColor StatusColor() const { return m_dlg->Label(IDC_PORT_STATUS)->BkColor(); }

    void SetUp() override
    {
        SignConsoleTest::SetUp();
        m_p1 = MakePort(1);
        m_p2 = MakePort(2);
        m_p10 = MakePort(10);
    }
    std::unique_ptr<Pty> m_p1, m_p2, m_p10;
};

TEST_F(SetPort, DialogListsAsTextAndPreselectsTheSavedPort)
{
    WriteSetting(kKeyComPort, 1);
    WriteSetting(kKeyBaud, 19200);
    Start();
    const Shown shown = RunSetPort(Cancel);
    EXPECT_EQ(shown.caption, QStringLiteral("Select COM Port"));
    EXPECT_EQ(shown.list, (QStringList{"Com 1", "Com 10", "Com 2"}));
    EXPECT_EQ(shown.selected, QStringLiteral("Com 1"));
    EXPECT_EQ(shown.comboText, QStringLiteral("19200"));
    EXPECT_EQ(shown.comboIndex, 3);
    EXPECT_EQ(Status(), QByteArray("COM 1: 19200 bps CLOSED"));
}

TEST_F(SetPort, SelectedEntryShowsItsDeviceAndState)
{
    OtherProcess other;
    ASSERT_GT(other.pid(), 0);
    auto locked = MakePort(3);
    WriteForeignLock(*locked, other.pid());
    auto held = MakePort(4);
    CSerialPort holder; // held without a lock file, by a port of this process
    ASSERT_TRUE(holder.Open(4));
    WriteSetting(kKeyComPort, 1);
    Start();
    const QString cwd = QDir::currentPath();
    const struct
    {
        const char* entry; // "" for no selection
        QString info;
    } cases[] = {
        {"Com 1", cwd + "/COM1\nfree"},
        {"Com 3", cwd + QStringLiteral("/COM3\nbusy: in use by another program (pid %1)").arg(other.pid())},
        {"Com 4", cwd + "/COM4\nbusy: in use by another program"},
        {"Com 2", cwd + "/COM2\nfree"},
        {"", ""},
    };
    const Shown shown = RunSetPort([&](CDlgSelectPort& dlg) {
        for (const auto& c : cases) {
            if (*c.entry)
                Select(dlg, c.entry);
            else
                dlg.m_listPorts->clearSelection();
            EXPECT_EQ(dlg.m_staticPortInfo->text(), c.info) << c.entry;
        }
        Cancel(dlg);
    });
    // The saved port's entry is described as soon as the dialog opens, and the entries keep
    // their bare texts.
    EXPECT_EQ(shown.info, cwd + "/COM1\nfree");
    EXPECT_EQ(shown.list, (QStringList{"Com 1", "Com 10", "Com 2", "Com 3", "Com 4"}));
}

TEST(SelectPortInfo, StateWords)
{
    using S = CSerialPort::PortState;
    const struct
    {
        CSerialPort::PortProbe probe;
        const char* text;
    } cases[] = {
        {{S::Free, "/dev/ttyUSB0", 0, 0}, "/dev/ttyUSB0\nfree"},
        {{S::Busy, "/dev/ttyUSB1", EBUSY, 4242}, "/dev/ttyUSB1\nbusy: in use by another program (pid 4242)"},
        {{S::Busy, "/dev/ttyS0", EBUSY, 0}, "/dev/ttyS0\nbusy: in use by another program"},
        {{S::NotPermitted, "/dev/ttyS1", EACCES, 0}, "/dev/ttyS1\nnot permitted: add the user to the dialout group"},
        {{S::Absent, "", ENOENT, 0}, "COM7\nno such device"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDlgSelectPort::PortInfoText(7, c.probe), QString::fromLatin1(c.text));
}

TEST_F(SetPort, AbsentSavedPortSelectsNothingAndOkKeepsIt)
{
    m_p1.reset(); // device 1 gone: "Com 10" must not be taken for it
    Hide(1);
    WriteSetting(kKeyComPort, 1);
    WriteSetting(kKeyBaud, 9600);
    Start();
    const Shown shown = RunSetPort(Ok);
    EXPECT_EQ(shown.list, (QStringList{"Com 10", "Com 2"}));
    EXPECT_EQ(shown.selected, QString());
    EXPECT_EQ(ReadSetting(kKeyComPort, -1), 1);
    EXPECT_EQ(Status(), QByteArray("COM 1: 9600 bps CLOSED"));
}

TEST_F(SetPort, UnlistedRateShowsNoSelectionAndSurvivesOk)
{
    WriteSetting(kKeyComPort, 2);
    WriteSetting(kKeyBaud, 2400);
    Start();
    const Shown shown = RunSetPort(Ok);
    EXPECT_EQ(shown.comboIndex, -1);
    EXPECT_EQ(shown.comboText, QString());
    EXPECT_EQ(ReadSetting(kKeyBaud, -1), 2400);
    EXPECT_EQ(Status(), QByteArray("COM 2: 2400 bps CLOSED"));
}

TEST_F(SetPort, OkTakesTheChosenEntryAndRate)
{
    WriteSetting(kKeyComPort, 2);
    WriteSetting(kKeyBaud, 9600);
    Start();
    m_dlg->Label(IDC_PORT_STATUS)->SetBkColor(Qt::blue);
    RunSetPort([](CDlgSelectPort& dlg) {
        Select(dlg, "Com 10");
        dlg.m_comboBaud->setCurrentIndex(dlg.m_comboBaud->findText("115200"));
        Ok(dlg);
    });
    EXPECT_EQ(ReadSetting(kKeyComPort, -1), 10);
    EXPECT_EQ(ReadSetting(kKeyBaud, -1), 115200);
    EXPECT_EQ(Status(), QByteArray("COM 10: 115200 bps CLOSED"));
    EXPECT_EQ(StatusColor(), QColor(255, 0, 0));
    EXPECT_TRUE(m_dlg->IsItemEnabled(1002));
    EXPECT_FALSE(m_dlg->IsItemEnabled(1003));
    EXPECT_FALSE(m_dlg->SignSerialPort().IsOpen()) << "Set Port never opens";
}

TEST_F(SetPort, TypedRateWithoutASelectionKeepsTheRate)
{
    WriteSetting(kKeyComPort, 2);
    WriteSetting(kKeyBaud, 9600);
    Start();
    const Shown shown = RunSetPort([](CDlgSelectPort& dlg) {
        EXPECT_EQ(dlg.m_comboBaud->currentIndex(), 2);
        QLineEdit* edit = dlg.m_comboBaud->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "38400");
        EXPECT_EQ(dlg.m_comboBaud->currentText(), QStringLiteral("38400"));
        EXPECT_EQ(dlg.m_comboBaud->currentIndex(), -1);
        Ok(dlg);
    });
    EXPECT_EQ(shown.comboText, QStringLiteral("9600"));
    EXPECT_EQ(ReadSetting(kKeyBaud, -1), 9600);
}

TEST_F(SetPort, CancelAndPortZeroChangeNothing)
{
    Start(); // a fresh settings file: start-up stores port 0
    ASSERT_EQ(Status(), QByteArray("no sign port chosen"));
    m_dlg->Label(IDC_PORT_STATUS)->SetText("untouched");
    RunSetPort([](CDlgSelectPort& dlg) {
        Select(dlg, "Com 2");
        Cancel(dlg);
    });
    EXPECT_EQ(ReadSetting(kKeyComPort, -1), 0);
    EXPECT_EQ(Status(), QByteArray("untouched"));
    const Shown shown = RunSetPort(Ok); // nothing selected, saved port 0: nothing saved
    EXPECT_EQ(shown.selected, QString());
    EXPECT_EQ(ReadSetting(kKeyComPort, -1), 0);
    EXPECT_EQ(Status(), QByteArray("untouched"));
}

// Opening and closing.

TEST_F(SignConsoleTest, OpenAndCloseShowTheirStatus)
{
    WriteSetting(kKeyComPort, 1);
    WriteSetting(kKeyBaud, 19200);
    m_sign = MakePort(1);
    Start();
    CLabel* status = m_dlg->Label(IDC_PORT_STATUS);
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_PORT_STATUS), QByteArray("COM 1: 19200 bps CLOSED"));
    ASSERT_TRUE(m_dlg->ClickButton(1002));
    EXPECT_TRUE(m_dlg->SignSerialPort().IsOpen());
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_PORT_STATUS), QByteArray("COM 1: 19200 bps OPEN"));
    EXPECT_EQ(status->BkColor(), QColor(0, 255, 0));
    EXPECT_FALSE(m_dlg->IsItemEnabled(1002));
    EXPECT_FALSE(m_dlg->IsItemEnabled(1000));
    EXPECT_TRUE(m_dlg->IsItemEnabled(1003));

    // Open Port while open changes nothing (the button is disabled; enabled here).
    status->SetText("same");
    m_dlg->EnableItem(1002, true);
    ASSERT_TRUE(m_dlg->ClickButton(1002));
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_PORT_STATUS), QByteArray("same"));
    EXPECT_TRUE(m_dlg->SignSerialPort().IsOpen());

    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_SIGN));
    m_dlg->SetDlgItemText(IDC_DQ, "5");
    m_dlg->RunAction([&] { m_dlg->Console().sendDQ(); });
    ASSERT_TRUE(m_dlg->IsTimerRunning(TIMER_DQ_BLINK));
    ASSERT_TRUE(m_dlg->ClickButton(1003));
    EXPECT_FALSE(m_dlg->SignSerialPort().IsOpen());
    EXPECT_FALSE(m_dlg->IsTimerRunning(TIMER_DQ_BLINK));
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_PORT_STATUS), QByteArray("COM 1: 19200 bps CLOSED"));
    EXPECT_EQ(status->BkColor(), QColor(255, 0, 0));
    EXPECT_TRUE(m_dlg->IsItemEnabled(1002));
    EXPECT_FALSE(m_dlg->IsItemEnabled(1003));
    EXPECT_TRUE(m_boxes.isEmpty());

    // Closed, the device is free for anyone, the console included.
    ASSERT_TRUE(m_dlg->ClickButton(1002));
    EXPECT_TRUE(m_dlg->SignSerialPort().IsOpen());
}

TEST_F(SignConsoleTest, OpenFailuresShowFailAndWarnWithTheReason)
{
    CSerialPort holder; // another program holding a port exclusively (also against root)
    OtherProcess other;
    ASSERT_GT(other.pid(), 0);
    const QByteArray cwd = QFile::encodeName(QDir::currentPath());
    struct Case
    {
        const char* what;
        int port;
        int baud;
        std::function<std::unique_ptr<Pty>()> device;
        QByteArray reason; // the box's second line
    };
    const Case cases[] = {
        {"fresh settings: port 0", 0, 9600, [] { return std::unique_ptr<Pty>(); },
         "no sign port chosen yet: use Set Port"},
        {"no such device", 7, 9600,
         [] {
             Hide(7); // the link stays, its device is gone
             return std::unique_ptr<Pty>();
         },
         cwd + "/COM7: no such device (" + sys(ENOENT) + ")"},
        {"held by another program", 3, 9600,
         [this, &holder] {
             auto p = MakePort(3);
             EXPECT_TRUE(holder.Open(3));
             return p;
         },
         cwd + "/COM3: in use by another program (" + sys(EBUSY) + ")"},
        {"claimed by another program's lock file", 6, 9600,
         [this, &other] {
             auto p = MakePort(6);
             WriteForeignLock(*p, other.pid());
             return p;
         },
         cwd + "/COM6: in use by another program (pid " + QByteArray::number(other.pid()) + ") (" + sys(EBUSY) + ")"},
        {"rate the line refuses", 4, 0, [this] { return MakePort(4); },
         cwd + "/COM4: the device refused the line settings at 0 bps (" + sys(EINVAL) + ")"},
        {"not a terminal", 5, 9600,
         [] {
             QFile::remove("COM5");
             QFile f("COM5");
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             return std::unique_ptr<Pty>();
         },
         cwd + "/COM5: not a serial device (" + sys(ENOTTY) + ")"},
    };
    for (const Case& c : cases) {
        m_dlg.reset();
        g_PrivateRegKey.LoadFromBytes({});
        if (c.port != 0) {
            WriteSetting(kKeyComPort, c.port);
            WriteSetting(kKeyBaud, c.baud);
        }
        auto device = c.device();
        Start();
        m_boxes.clear();
        ASSERT_TRUE(m_dlg->ClickButton(1002)) << c.what;
        EXPECT_FALSE(m_dlg->SignSerialPort().IsOpen()) << c.what;
        // No port chosen is said as such; a chosen port fails by its number and rate.
        EXPECT_EQ(m_dlg->GetDlgItemText(IDC_PORT_STATUS),
                  c.port == 0 ? QByteArray("no sign port chosen")
                              : QString::asprintf("COM %i: %i bps FAIL", c.port, c.baud).toLatin1())
            << c.what;
        EXPECT_EQ(m_dlg->Label(IDC_PORT_STATUS)->BkColor(), QColor(255, 0, 0)) << c.what;
        // The fixed text stays the first line; the reason follows it.
        EXPECT_EQ(m_boxes,
                  QList<QByteArray>{QString::asprintf("Unable to Open COM %i", c.port).toLatin1() + '\n' + c.reason})
            << c.what << ": " << m_boxes.join(" | ").toStdString();
        EXPECT_TRUE(m_dlg->IsItemEnabled(1002)) << c.what;
        EXPECT_FALSE(m_dlg->IsItemEnabled(1003)) << c.what;
        holder.Close();
        // The pseudo-terminal's number is free again after this case: so is its lock.
        QDir locks(SerialLockDirs().first());
        for (const QString& name : locks.entryList(QDir::Files))
            locks.remove(name);
        if (device && !device->linkPath().isEmpty() && c.baud != 9600) {
            // A device that refused the line settings is not left held.
            CSerialPort other;
            EXPECT_TRUE(other.Open(c.port, 9600)) << c.what;
        }
    }
}

TEST_F(SignConsoleTest, OpensAtRatesWithoutATermiosConstant)
{
    Start();
    for (int baud : {14400, 56000, 128000, 256000}) {
        OpenSign(1, baud);
        EXPECT_EQ(m_dlg->GetDlgItemText(IDC_PORT_STATUS), QString::asprintf("COM 1: %i bps OPEN", baud).toLatin1());
        int in = 0;
        int out = 0;
        ASSERT_EQ(GetLineRate(m_dlg->SignSerialPort().Handle(), in, out), 0);
        EXPECT_EQ(out, baud);
        m_dlg->RunAction([&] { m_dlg->Console().clearBoard(); });
        ExpectSign("#R\r", "written at the odd rate");
        ASSERT_TRUE(m_dlg->ClickButton(1003));
    }
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(SignConsoleTest, WriteFailureWarnsOncePerOpenPort)
{
    Start();
    OpenSign(1);
    ASSERT_TRUE(m_dlg->ClickButton(IDC_MODE_LAPS));
    m_dlg->SetDlgItemText(IDC_LAPS, "3");
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_GREEN));
    ExpectSign("#D,LAPS\r#T,\r#S,\r#S,GREEN\r");
    m_sign->unplug();

    // The failed write ends the action: the second command of a flag is not attempted.
    ASSERT_TRUE(m_dlg->ClickButton(IDC_FLAG_RED));
    EXPECT_EQ(m_dlg->Console().state().m_nLastFlagSent, FLAG_GREEN);
    // The label says so at once; the box opens after the action, from the window's loop.
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_PORT_STATUS), QByteArray("COM 1: 9600 bps NOT RECEIVING"));
    EXPECT_EQ(m_dlg->Label(IDC_PORT_STATUS)->BkColor(), QColor(255, 0, 0));
    EXPECT_TRUE(m_boxes.isEmpty()) << "a box inside the action";
    QCoreApplication::processEvents();
    ASSERT_EQ(m_boxes.size(), 1);
    // The port, its device, the system's error text and the next step.
    const QByteArray box = m_boxes[0];
    EXPECT_TRUE(box.startsWith("COM 1 (/") && box.contains("/COM1): the device has gone: ") &&
                box.endsWith(QByteArray(" (") + std::strerror(EIO) +
                             ").\nPress Close Port, plug the sign back in, then press Open Port."))
        << box.constData();

    for (int i = 0; i < 20; ++i)
        m_dlg->RunAction([&] { m_dlg->Console().sendLaps(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(m_boxes.size(), 1) << "one box per failure episode";
    EXPECT_TRUE(m_dlg->SignSerialPort().IsOpen()) << "the port stays as it was";
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_PORT_STATUS), QByteArray("COM 1: 9600 bps NOT RECEIVING"));
    // The status fits its label: the words wrap within its height.
    CLabel* status = m_dlg->Label(IDC_PORT_STATUS);
    EXPECT_LE(status->heightForWidth(status->width()), status->height());

    // Close, point the console at another device, open: writes arrive again.
    ASSERT_TRUE(m_dlg->ClickButton(1003));
    EXPECT_EQ(m_boxes.size(), 1);
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_PORT_STATUS), QByteArray("COM 1: 9600 bps CLOSED"));
    auto other = MakePort(6);
    WriteSetting(kKeyComPort, 6);
    ASSERT_TRUE(m_dlg->ClickButton(1002));
    ASSERT_TRUE(m_dlg->SignSerialPort().IsOpen());
    m_dlg->RunAction([&] { m_dlg->Console().sendLaps(); });
    EXPECT_EQ(Received(*other, 5), QByteArray("#L,3\r"));

    // A new episode on the new port warns again, once.
    other->unplug();
    m_dlg->RunAction([&] { m_dlg->Console().sendLaps(); });
    m_dlg->RunAction([&] { m_dlg->Console().sendLaps(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(m_boxes.size(), 2);

    // Failures other than a sign write keep their box every time.
    m_dlg->RunAction([] { throw std::runtime_error("something else"); });
    m_dlg->RunAction([] { throw std::runtime_error("something else"); });
    QCoreApplication::processEvents();
    EXPECT_EQ(m_boxes.size(), 4);
}

// A sign that stops taking bytes (a wedged adapter, a stalled far end).

// The error a write throws, 0 when it went through; elapsed gets the time it held the caller.
int WriteError(CSerialPort& port, const QByteArray& bytes, std::chrono::milliseconds* elapsed = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    int error = 0;
    try {
        EXPECT_EQ(port.Write(bytes.constData(), std::size_t(bytes.size())), std::size_t(bytes.size()));
    } catch (const CSerialException& e) {
        error = e.GetError();
    }
    if (elapsed)
        *elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return error;
}

TEST_F(SignConsoleTest, StalledDeviceHoldsOneWriteBrieflyAndFailsTheRestAtOnce)
{
    auto pty = MakePort(1);
    CSerialPort port;
    ASSERT_TRUE(port.Open(1));
    ASSERT_EQ(WriteError(port, "#S,\r"), 0);
    EXPECT_EQ(Received(*pty, 4), QByteArray("#S,\r"));
    ASSERT_TRUE(pty->stall(true)) << pty->errorString().toStdString();

    // The first write waits for room a short while only (generous bound: a gross fault, not
    // the machine's load, breaks it).
    std::chrono::milliseconds elapsed{};
    EXPECT_EQ(WriteError(port, "#S,GREEN\r", &elapsed), ETIMEDOUT);
    EXPECT_LT(elapsed.count(), 1000);
    EXPECT_EQ(port.FailureError(), ETIMEDOUT);
    // The rest of the episode fails without waiting: twenty writes together take less than
    // half of what twenty waits would.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(WriteError(port, "#L,12\r"), ETIMEDOUT) << i;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10 * CSerialPort::WriteBoundMs));
    EXPECT_EQ(Received(*pty, 0), QByteArray());

    // The first write that goes through ends the episode.
    ASSERT_TRUE(pty->stall(false));
    EXPECT_EQ(WriteError(port, "#S,RED\r"), 0);
    EXPECT_EQ(port.FailureError(), 0);
    EXPECT_EQ(Received(*pty, 7), QByteArray("#S,RED\r"));

    // Closing ends one too: a port opened again gives a stalled device its wait again.
    ASSERT_TRUE(pty->stall(true));
    EXPECT_EQ(WriteError(port, "#S,\r"), ETIMEDOUT);
    port.Close();
    EXPECT_EQ(port.FailureError(), 0);
    ASSERT_TRUE(port.Open(1));
    EXPECT_EQ(WriteError(port, "#S,\r", &elapsed), ETIMEDOUT);
    EXPECT_GE(elapsed.count(), CSerialPort::WriteBoundMs - 5);
}

// What the device has not taken when the port closes: a healthy port leaves it to be sent, a
// port in a failure episode drops it (a wedged adapter's driver would otherwise hold the close
// while it waited to drain it).
TEST_F(SignConsoleTest, CloseDropsPendingOutputOnlyInAFailureEpisode)
{
    auto pty = MakePort(1);
    CSerialPort port;
    ASSERT_TRUE(port.Open(1));
    const QByteArray bytes(64, 'x');
    ASSERT_EQ(WriteError(port, bytes), 0);
    port.Close();
    EXPECT_EQ(Received(*pty, bytes.size()), bytes);

    // Nobody reads: one byte at a time until the device takes no more, so the count is exact.
    ASSERT_TRUE(port.Open(1));
    qsizetype written = 0;
    while (written < (qsizetype(1) << 22) && WriteError(port, "x") == 0)
        ++written;
    ASSERT_EQ(port.FailureError(), ETIMEDOUT);
    port.Close();
    const QByteArray got = Received(*pty, 0);
    EXPECT_GT(written, 0);
    EXPECT_LT(got.size(), written);
    EXPECT_EQ(got, QByteArray(got.size(), 'x'));
}

} // namespace
