#pragma once
// The folder of a console without a window as a track's admin sets it up: settings written by
// tavrel-settings (the sign on COM 3, the feed on a loopback server of the test's, display mode
// Laps), and the sign a pseudo-terminal published there as COM<n>, drained on a thread. The
// console itself is run as its own process (HeadlessProcess.h).
#include "HeadlessProcess.h"
#include "feed/FeedConsoleFixture.h"
#include "sign/SignCommands.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace headless {

// Generous bound for what the console does within a second or two, sign retries included.
constexpr int kPatientMs = 15000;

inline const QByteArray kGreen = "$F,12,\"00:10:00\",\"12:00:00\",\"00:05:00\",\"Green \"\r\n";
inline const QByteArray kYellow = "$F,12,\"00:10:00\",\"12:00:01\",\"00:05:01\",\"Yellow\"\r\n";

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

class Fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        Store({"set", "ComPort", "3"});
        Store({"set-text", "IPAddress", "127.0.0.1"});
        Store({"set", "IPPort", QString::number(m_server.port())});
        Store({"set", "DisplayMode", QString::number(MODE_LAPS)});
    }
    void Store(const QStringList& args)
    {
        ASSERT_TRUE(storeSetting(m_folder.path(), args)) << args.join(' ').toStdString();
    }
    // The sign: a pseudo-terminal published as COM<number> in the folder (a sign plugged before
    // goes away first), drained on a thread.
    void PlugSign(int number = 3)
    {
        m_drain.reset();
        m_sign = std::make_unique<Pty>();
        ASSERT_TRUE(m_sign->open() && m_sign->publishLink(m_folder.path(), number))
            << m_sign->errorString().toStdString();
        m_drain = std::make_unique<feedconsole::SignDrain>(*m_sign);
    }
    // Takes the console's connection (its first try, or the next of a round).
    bool TakeConnection()
    {
        return feedconsole::waitFor([&] { return m_server.pending(); }, kPatientMs) && m_server.accept();
    }
    bool SignGot(const QByteArray& bytes, int ms = kPatientMs)
    {
        return feedconsole::waitFor([&] { return m_drain->Bytes().contains(bytes); }, ms);
    }
    QString Settings() const { return m_folder.filePath(QStringLiteral("Tavrel.VIP")); }
    QString SettingsRe() const { return QRegularExpression::escape(Settings()); }

    QTemporaryDir m_folder;
    feedconsole::Peer m_server;
    std::unique_ptr<Pty> m_sign;
    std::unique_ptr<feedconsole::SignDrain> m_drain;
};

} // namespace headless
