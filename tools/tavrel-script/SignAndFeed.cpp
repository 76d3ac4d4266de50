#include "ScenarioRunner.h"

#include "Pty.h"
#include "app/TavrelDlg.h"
#include "io/SerialPort.h"
#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <poll.h>
#include <vector>

namespace {
constexpr int kFeedWaitMs = 2000;
}

// ---------------------------------------------------------------------------------------------
// Sign

Pty& ScenarioRunner::makePty(int number)
{
    if (number <= 0)
        Fail("a serial port number above 0", QByteArray::number(number));
    auto it = m_ptys.find(number);
    if (it != m_ptys.end() && it->second->isOpen())
        return *it->second;
    // A new device under this number (also after an unplug: a new adapter plugged in).
    drainSign();
    auto pty = std::make_unique<Pty>();
    if (!pty->open())
        Fail("a pseudo-terminal for COM" + QByteArray::number(number), pty->errorString().toLocal8Bit());
    if (!pty->publishLink(QDir::currentPath(), number))
        Fail("a COM" + QByteArray::number(number) + " link in the working directory", pty->errorString().toLocal8Bit());
    Pty& ref = *pty;
    m_ptys[number] = std::move(pty);
    return ref;
}

void ScenarioRunner::drainSign()
{
    for (auto& entry : m_ptys)
        if (entry.second->isOpen())
            m_signBytes += entry.second->readAvailable();
}

void ScenarioRunner::cmdSignPort(const Args& a) { makePty(a.Id(0)); }

void ScenarioRunner::cmdSignBusy(const Args& a)
{
    Pty& pty = makePty(a.Id(0));
    // Another program holding the port: exclusive mode and the advisory lock the console's
    // serial port takes, so the console's open fails even when the runner is root.
    if (!pty.setBusy(true))
        Fail("COM" + a.Raw(0) + " held by another program", pty.errorString().toLocal8Bit());
}

void ScenarioRunner::cmdSignLock(const Args& a)
{
    Pty& pty = makePty(a.Id(0));
    const long long pid = a.Int(1);
    // The device's own name, as a terminal program that opened it would write it.
    const QString device = QFileInfo(pty.slavePath()).canonicalFilePath();
    const QString file = SerialLockDirs().first() + QStringLiteral("/LCK..") + QFileInfo(device).fileName();
    QFile lock(file);
    if (!lock.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        lock.write(QString::asprintf("%10lld\n", pid).toLatin1()) != 11)
        Fail("a lock file " + QFile::encodeName(file), lock.errorString().toLocal8Bit());
}

void ScenarioRunner::cmdSignUnplug(const Args& a)
{
    const int number = a.Id(0);
    auto it = m_ptys.find(number);
    if (it == m_ptys.end())
        Fail("a sign port " + a.Raw(0) + " made with sign-port", "none");
    drainSign();
    it->second->unplug();
}

void ScenarioRunner::cmdSignStall(const Args& a)
{
    const int number = a.Id(0);
    auto it = m_ptys.find(number);
    if (it == m_ptys.end() || !it->second->isOpen())
        Fail("a sign port " + a.Raw(0) + " made with sign-port", "none");
    drainSign();
    if (!it->second->stall(true))
        Fail("COM" + a.Raw(0) + " stalled", it->second->errorString().toLocal8Bit());
}

void ScenarioRunner::cmdSignResume(const Args& a)
{
    const int number = a.Id(0);
    auto it = m_ptys.find(number);
    if (it == m_ptys.end() || !it->second->isOpen())
        Fail("a sign port " + a.Raw(0) + " made with sign-port", "none");
    if (!it->second->stall(false))
        Fail("COM" + a.Raw(0) + " taking bytes again", it->second->errorString().toLocal8Bit());
}

void ScenarioRunner::cmdExpectSign(const Args& a)
{
    const QByteArray expected = a.Text(0);
    // The console writes synchronously, so its bytes are in the kernel already; the kernel
    // hands them from the console's side of the pseudo-terminal to ours a moment later. Wait
    // for them a little (no event handling meanwhile: the console must not act now), then
    // give a straggler one more millisecond.
    QDeadlineTimer grace(expected.isEmpty() ? 10 : 250);
    drainSign();
    while (!grace.hasExpired() && (expected.isEmpty() || m_signBytes.size() < expected.size())) {
        std::vector<pollfd> fds;
        for (auto& entry : m_ptys)
            if (entry.second->isOpen())
                fds.push_back({entry.second->masterFd(), POLLIN, 0});
        ::poll(fds.data(), fds.size(), 2);
        drainSign();
    }
    ::poll(nullptr, 0, 1);
    drainSign();
    const QByteArray got = m_signBytes;
    m_signBytes.clear();
    if (got != expected)
        Fail("sign " + QuoteBytes(expected), QuoteBytes(got));
}

// ---------------------------------------------------------------------------------------------
// Feed

void ScenarioRunner::acceptConnections()
{
    if (!m_server)
        return;
    // The newest connection is the console's current one; an older one is dead by then.
    while (m_server->hasPendingConnections())
        m_conn = m_server->nextPendingConnection();
}

void ScenarioRunner::cmdFeedServer(const Args&)
{
    if (!m_server) {
        m_server = new QTcpServer;
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] { acceptConnections(); });
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            Fail("a feed server on a free loopback port", m_server->errorString().toLocal8Bit());
        m_feedPort = m_server->serverPort();
    } else if (!m_server->isListening()) {
        // Listening again after feed-refuse: on the same port, which the console has stored.
        if (!m_server->listen(QHostAddress::LocalHost, m_feedPort))
            Fail("the feed server listening again on port " + QByteArray::number(m_feedPort),
                 m_server->errorString().toLocal8Bit());
    }
    if (consoleOpen())
        return;
    g_PrivateRegKey.Load();
    if (!g_PrivateRegKey.loadError().empty())
        Fail("a readable settings file", QByteArray::fromStdString(g_PrivateRegKey.loadError()));
    WriteSettingText(kKeyIPAddress, "127.0.0.1");
    WriteSetting(kKeyIPPort, m_feedPort);
    g_PrivateRegKey.Save();
}

void ScenarioRunner::sendFeed(const QByteArray& bytes)
{
    CTavrelDlg& dlg = console();
    if (!m_server)
        Fail("a feed server (feed-server)", "none");
    const auto connectedNow = [this] {
        acceptConnections();
        return m_conn && m_conn->state() == QAbstractSocket::ConnectedState;
    };
    if (!waitFor(kFeedWaitMs, connectedNow))
        Fail("the console connected to the feed server", "no connection within 2 s");

    // The console's framer sees the same bytes; ours counts the lines it will hand on. Its
    // state carries over from one command to the next as the console's does.
    int lines = 0;
    m_framer->Feed(bytes.constData(), std::size_t(bytes.size()), [&](const QByteArray&) {
        ++lines;
        return true;
    });
    const std::uint64_t linesBefore = dlg.FeedReader().LinesHandled();
    const std::uint64_t bytesBefore = dlg.FeedReader().BytesFramed();
    m_conn->write(bytes);
    m_conn->flush();
    const bool handled = waitFor(kFeedWaitMs, [&] {
        if (m_conn && m_conn->bytesToWrite() > 0)
            m_conn->flush();
        return dlg.FeedReader().LinesHandled() >= linesBefore + lines &&
               dlg.FeedReader().BytesFramed() >= bytesBefore + std::uint64_t(bytes.size());
    });
    if (!handled)
        Fail(QByteArray::number(lines) + " line(s) handled by the console within 2 s",
             QByteArray::number(qulonglong(dlg.FeedReader().LinesHandled() - linesBefore)) + " handled, " +
                 QByteArray::number(qulonglong(dlg.FeedReader().BytesFramed() - bytesBefore)) + " of " +
                 QByteArray::number(bytes.size()) + " bytes read");
}

void ScenarioRunner::cmdFeed(const Args& a) { sendFeed(a.Text(0) + "\r\n"); }

void ScenarioRunner::cmdFeedRaw(const Args& a) { sendFeed(a.Text(0)); }

void ScenarioRunner::cmdFeedDrop(const Args&)
{
    acceptConnections();
    if (!m_conn)
        Fail("a feed connection to drop", "none");
    m_conn->close();
    m_conn->deleteLater();
    m_conn = nullptr;
}

void ScenarioRunner::cmdFeedRefuse(const Args&)
{
    if (!m_server)
        Fail("a feed server (feed-server)", "none");
    acceptConnections();
    m_server->close();
}

void ScenarioRunner::cmdConnected(const Args&)
{
    CTavrelDlg& dlg = console();
    if (!waitFor(kFeedWaitMs, [&] { return !dlg.ConnectAttemptRunning(); }))
        Fail("the connection attempt ended within 2 s", "still running");
    acceptConnections();
}

void ScenarioRunner::cmdWaitConnected(const Args& a)
{
    CTavrelDlg& dlg = console();
    if (!m_server)
        Fail("a feed server (feed-server)", "none");
    // Real time passes, as in "wait": the console's pause between two tries is a window timer.
    // A try of the automatic reconnection holds its connection until the server's first line,
    // so the server holding a new connection with the console's reader running is the mark; an
    // attempt may still wait for that line.
    const bool up = waitWithTimers(a, [&] {
        acceptConnections();
        return dlg.FeedReader().IsRunning() && m_conn && m_conn->state() == QAbstractSocket::ConnectedState;
    });
    if (!up)
        Fail("the console connected to the feed server within " + a.Raw(0) + " ms", "no connection");
}
