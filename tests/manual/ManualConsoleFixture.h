#pragma once
// A console in a temporary working directory, its sign port a real pseudo-terminal opened with
// the Open Port button, and the countdown's clock under the test's control.

#include "ConsoleFixture.h"
#include "Pty.h"
#include "platform/Hooks.h"
#include "race/PerfTimer.h"
#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace manualtest {

class ManualConsoleTest : public ConsoleTest
{
protected:
    static constexpr int kPort = 7;

    void SetUp() override
    {
        ConsoleTest::SetUp();
        s_nowNs = 1'000'000'000'000; // far from zero, as a machine's uptime is
        CPerfTimer::setClock([] { return s_nowNs; });
        ASSERT_TRUE(m_sign.open()) << m_sign.errorString().toStdString();
        ASSERT_TRUE(m_sign.publishLink(m_dir.path(), kPort)) << m_sign.errorString().toStdString();
        WriteSetting(kKeyComPort, kPort);
        Start();
    }

    void TearDown() override
    {
        ConsoleTest::TearDown();
        CPerfTimer::setClock(nullptr);
    }

    void OpenPort()
    {
        ASSERT_TRUE(m_dlg->ClickButton(IDC_OPEN_PORT));
        ASSERT_TRUE(m_dlg->SignSerialPort().IsOpen()) << m_boxes.join(" | ").toStdString();
    }

    static void Advance(std::int64_t ms) { s_nowNs += ms * 1'000'000; }

    // The next carriage-return terminated command the sign received (empty after two seconds
    // without one).
    QByteArray NextCommand()
    {
        QDeadlineTimer deadline(2000);
        while (m_pending.indexOf('\r') < 0 && m_sign.waitForBytes(int(qMax<qint64>(0, deadline.remainingTime()))))
            m_pending += m_sign.readAvailable();
        const qsizetype end = m_pending.indexOf('\r');
        if (end < 0)
            return {};
        const QByteArray command = m_pending.left(end + 1);
        m_pending.remove(0, end + 1);
        return command;
    }

    // Everything the sign received that is not yet read, after a short quiet moment.
    QByteArray Rest()
    {
        while (m_sign.waitForBytes(30))
            m_pending += m_sign.readAvailable();
        QByteArray all = m_pending;
        m_pending.clear();
        return all;
    }

    // Runs the Timer dialog with these texts and OK.
    void SetRaceLength(const QByteArray& h, const QByteArray& m, const QByteArray& s)
    {
        hooks::SetModalHook([=](CDialogBase& dlg) {
            dlg.SetDlgItemText(1055, h);
            dlg.SetDlgItemText(1057, m);
            dlg.SetDlgItemText(1058, s);
            dlg.ClickButton(IDOK);
        });
        ASSERT_TRUE(m_dlg->ClickButton(IDC_TIMER_SET));
        hooks::SetModalHook({});
    }

    static inline std::int64_t s_nowNs = 0;
    Pty m_sign;
    QByteArray m_pending;
};

} // namespace manualtest
