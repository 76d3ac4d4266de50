/*
 * Swaps process-wide state (working directory, settings store, hooks) for a test's own in SetUp
 * and resets it in TearDown, while the console exists only once a test calls Start.
 */
#include "ConsoleFixture.h"

#include "io/SerialPort.h"
#include "platform/Hooks.h"
#include "settings/PrivateRegKey.h"

#include <QDir>

void ConsoleTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    g_PrivateRegKey.LoadFromBytes({});
    SetSerialDevicesFromWorkingDirOnly(true);
    hooks::SetMessageBoxHook([this](const QByteArray& text, const QByteArray&) {
        m_boxes << text;
        return 1;
    });
}

void ConsoleTest::TearDown()
{
    // The message box hook captures this fixture, so it stays until the console is gone and must
    // be cleared before the fixture is.
    m_dlg.reset();
    hooks::SetMessageBoxHook({});
    hooks::SetModalHook({});
    AllowModalRuns();
    RaceConsole::setLocalTimeSource({});
    SetSerialDevicesFromWorkingDirOnly(false);
    g_PrivateRegKey.LoadFromBytes({});
    QDir::setCurrent(m_oldCwd);
}

// Separate from SetUp, so a test can prepare files or settings first; without it m_dlg stays null,
// which TearDown accepts.
void ConsoleTest::Start()
{
    m_dlg = std::make_unique<CTavrelDlg>();
    m_dlg->Create();
}
