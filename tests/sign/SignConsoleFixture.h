#pragma once
// A console in a temporary working directory whose sign port is a real pseudo-terminal.

#include "ConsoleFixture.h"
#include "Pty.h"
#include "platform/Hooks.h"
#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace signtest {

class SignConsoleTest : public ConsoleTest
{
protected:
    // Port n a link to a device that is gone (again, after its pseudo-terminal went away with
    // its link).
    static void Hide(int n)
    {
        QFile::link(QStringLiteral("/nonexistent/tavrel-hidden"), QStringLiteral("COM%1").arg(n));
    }

    // A pseudo-terminal published as COMn.
    std::unique_ptr<Pty> MakePort(int n)
    {
        auto pty = std::make_unique<Pty>();
        EXPECT_TRUE(pty->open()) << pty->errorString().toStdString();
        EXPECT_TRUE(pty->publishLink(m_dir.path(), n)) << pty->errorString().toStdString();
        return pty;
    }

    // Makes COMn a pseudo-terminal, chooses it and opens the sign port as the operator does.
    void OpenSign(int n = 1, int baud = 9600)
    {
        m_sign = MakePort(n);
        WriteSetting(kKeyComPort, n);
        WriteSetting(kKeyBaud, baud);
        ASSERT_TRUE(m_dlg->ClickButton(1002));
        ASSERT_TRUE(m_dlg->SignSerialPort().IsOpen()) << "boxes: " << m_boxes.join(" | ").toStdString();
    }

    // What the sign received: everything up to `expected` bytes (two seconds at most), and
    // whatever else follows within a short while, so extra bytes show too.
    static QByteArray Received(Pty& pty, qsizetype expected)
    {
        QByteArray got;
        QDeadlineTimer deadline(2000);
        while (got.size() < expected && pty.waitForBytes(int(qMax<qint64>(0, deadline.remainingTime()))))
            got += pty.readAvailable();
        while (pty.waitForBytes(30))
            got += pty.readAvailable();
        return got;
    }
    QByteArray Received(qsizetype expected) { return Received(*m_sign, expected); }
    // Asserting form: the sign received exactly these bytes.
    void ExpectSign(const QByteArray& bytes, const char* what = "")
    {
        EXPECT_EQ(Received(bytes.size()), bytes) << what;
    }

    std::unique_ptr<Pty> m_sign;
};

} // namespace signtest
