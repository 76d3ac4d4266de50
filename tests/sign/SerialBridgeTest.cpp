// A sign behind a serial-to-Ethernet bridge on the LAN: socat publishes a pseudo-terminal as
// COMn and relays it to the bridge's TCP port; the console drives COMn as any serial sign. A
// loopback listener stands in for the bridge.
#include "SignConsoleFixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

using namespace signtest;

namespace {

class SerialBridge : public SignConsoleTest
{
protected:
    void TearDown() override
    {
        if (m_socat.state() != QProcess::NotRunning) {
            m_socat.terminate();
            m_socat.waitForFinished(5000);
        }
        SignConsoleTest::TearDown();
    }

    QProcess m_socat;
};

TEST_F(SerialBridge, ConsoleDrivesASignThroughSocatToATcpBridge)
{
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty())
        GTEST_SKIP() << "socat is not installed (scripts/test.sh installs it): the bridge path is not tested";

    QTcpServer bridge;
    ASSERT_TRUE(bridge.listen(QHostAddress::LocalHost, 0)) << bridge.errorString().toStdString();
    QFile::remove(QStringLiteral("COM5")); // the fixture's placeholder for a machine port
    const QString link = QDir::current().absoluteFilePath(QStringLiteral("COM5"));
    // The same command the README gives for a real bridge.
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start(socat, {QStringLiteral("pty,link=%1,raw,echo=0").arg(link),
                          QStringLiteral("tcp:127.0.0.1:%1").arg(bridge.serverPort())});
    ASSERT_TRUE(m_socat.waitForStarted(10000));
    ASSERT_TRUE(bridge.waitForNewConnection(10000)) << "socat did not connect to the bridge";
    std::unique_ptr<QTcpSocket> peer(bridge.nextPendingConnection());
    QDeadlineTimer linked(10000);
    while (!QFileInfo(link).exists() && !linked.hasExpired())
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo(link).exists()) << "socat did not publish COM5";

    WriteSetting(kKeyComPort, 5);
    WriteSetting(kKeyBaud, 9600);
    Start();
    ASSERT_TRUE(m_dlg->ClickButton(1002));
    ASSERT_TRUE(m_dlg->SignSerialPort().IsOpen()) << "boxes: " << m_boxes.join(" | ").toStdString();
    EXPECT_EQ(m_dlg->GetDlgItemText(IDC_PORT_STATUS), QByteArray("COM 5: 9600 bps OPEN"));
    ASSERT_TRUE(m_dlg->ClickButton(1021)); // display mode Laps

    const QByteArray expected = "#D,LAPS\r#T,\r";
    QByteArray got;
    QDeadlineTimer deadline(10000);
    while (got.size() < expected.size() && !deadline.hasExpired()) {
        if (peer->bytesAvailable() > 0 || peer->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            got += peer->readAll();
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(" | ").toStdString();
}

} // namespace
