#pragma once
// A whole console in a temporary working directory, following a feed from a real loopback
// server, with its sign port on a real pseudo-terminal.
#include "ConsoleFixture.h"
#include "FeedTestSupport.h"
#include "Pty.h"
#include "platform/Hooks.h"
#include "platform/Label.h"
#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace feedconsole {

// Generous bound for things that happen within milliseconds; only a hang runs into it.
constexpr int kSanityMs = 2000;

// Runs the console's events until pred holds (true) or ms have passed (false).
inline bool waitFor(const std::function<bool()>& pred, int ms = kSanityMs)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

inline const QColor kRed(255, 0, 0);
inline const QColor kGreen(0, 255, 0);

// Reads the sign's pseudo-terminal on a thread of its own, so the console's synchronous writes
// never stall however much it sends while the test is busy elsewhere.
class SignDrain
{
public:
    explicit SignDrain(Pty& pty) : m_pty(pty), m_thread([this] { run(); }) {}
    ~SignDrain()
    {
        m_stop = true;
        m_thread.join();
    }
    QByteArray Bytes() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    // Everything received so far, forgotten afterwards.
    QByteArray Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_bytes, {});
    }

private:
    void run()
    {
        while (!m_stop) {
            if (!m_pty.waitForBytes(20))
                continue;
            const QByteArray got = m_pty.readAvailable();
            std::lock_guard lock(m_mutex);
            m_bytes += got;
        }
    }
    Pty& m_pty;
    mutable std::mutex m_mutex;
    QByteArray m_bytes;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The loopback server of the feed tests, taking the console's connection while the console's
// events keep running (the console connects from its own worker).
class Peer : public feedtest::LoopbackServer
{
public:
    using LoopbackServer::LoopbackServer;
    // Waits (running the console's events) for the console's connection and takes it.
    bool accept()
    {
        closeClient();
        if (!waitFor([&] {
                pollfd pfd{m_listen, POLLIN, 0};
                return ::poll(&pfd, 1, 0) == 1;
            }))
            return false;
        m_client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        return m_client >= 0;
    }
};

class FeedConsoleTest : public ConsoleTest
{
protected:
    void TearDown() override
    {
        m_drain.reset();
        ConsoleTest::TearDown();
        m_sign.reset();
    }

    // COM1 as a pseudo-terminal, opened as the operator opens it; a thread drains it.
    void OpenSign()
    {
        m_sign = std::make_unique<Pty>();
        ASSERT_TRUE(m_sign->open()) << m_sign->errorString().toStdString();
        ASSERT_TRUE(m_sign->publishLink(m_dir.path(), 1)) << m_sign->errorString().toStdString();
        WriteSetting(kKeyComPort, 1);
        ASSERT_TRUE(m_dlg->ClickButton(IDC_OPEN_PORT));
        ASSERT_TRUE(m_dlg->SignSerialPort().IsOpen()) << "boxes: " << m_boxes.join(" | ").toStdString();
        m_drain = std::make_unique<SignDrain>(*m_sign);
    }

    void PointFeedAt(int port)
    {
        WriteSettingText(kKeyIPAddress, "127.0.0.1");
        WriteSetting(kKeyIPPort, port);
    }

    bool AttemptRunning() const { return m_dlg->ConnectAttemptRunning(); }
    // Waits until the running attempt has ended.
    bool WaitAttemptEnded()
    {
        return waitFor([&] { return !AttemptRunning(); });
    }

    QColor FeedLabelColor() const { return m_dlg->Label(IDC_FEED_STATUS)->BkColor(); }
    QByteArray FeedLabelText() const { return m_dlg->GetDlgItemText(IDC_FEED_STATUS); }

    std::unique_ptr<Pty> m_sign;
    std::unique_ptr<SignDrain> m_drain;
};

} // namespace feedconsole
