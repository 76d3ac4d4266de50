// The console's folder: which folder a started console keeps its settings in, the warning when
// a second console starts in a folder that is in use, and the version the About box shows.
#include "app/ConsoleFolder.h"
#include "ConsoleFixture.h"
#include "TavrelVersion.h"
#include "dialogs/AboutDlg.h"
#include "platform/Hooks.h"
#include "settings/ConsoleLock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

using ConsoleFolder = ConsoleTest;

TEST_F(ConsoleFolder, SecondConsoleInAFolderIsWarnedAndTheFolderStaysInUseUntilTheLastEnds)
{
    const QList<QByteArray>& boxes = m_boxes;

    EXPECT_FALSE(CConsoleLock::IsHeld());
    auto first = std::make_unique<CConsoleLock>();
    const CConsoleLock::Result firstResult = first->Acquire();
    EXPECT_EQ(firstResult, CConsoleLock::Result::Alone);
    WarnIfFolderInUse(firstResult);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(CConsoleLock::IsHeld());

    auto second = std::make_unique<CConsoleLock>();
    const CConsoleLock::Result secondResult = second->Acquire();
    EXPECT_EQ(secondResult, CConsoleLock::Result::OtherConsole);
    WarnIfFolderInUse(secondResult);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Another Tavrel console is already running in this folder:\n" +
                                    QDir::currentPath().toLocal8Bit() + "\n"))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("will be overwritten")) << boxes[0].toStdString();

    first.reset();
    EXPECT_TRUE(CConsoleLock::IsHeld()) << "the second console still runs there";
    second.reset();
    EXPECT_FALSE(CConsoleLock::IsHeld());
}

TEST_F(ConsoleFolder, AboutBoxShowsTheProjectVersion)
{
    CAboutDlg about;
    about.Create();
    EXPECT_EQ(about.GetDlgItemText(1070), QByteArray(TAVREL_VERSION));
}

// The console program itself: from a terminal it works in the working folder; --data-dir and
// --user-data (the desktop menu's way) move it into its own folder, made when missing. The
// settings file appears as soon as the console has started, which is all this needs to see.
TEST_F(ConsoleFolder, StartedConsoleKeepsItsSettingsInTheFolderItWasGiven)
{
    const QString program = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../tavrel"));
    ASSERT_TRUE(QFile::exists(program)) << "build the tavrel target first: " << program.toStdString();
    struct Case
    {
        QStringList args;
        const char* xdgDataHome; // relative to the case's root; nullptr: unset
        const char* folder;      // where Tavrel.VIP must appear, relative to the root
    };
    const Case cases[] = {
        {{}, "xdg", "terminal"},
        {{"--data-dir", "@/race/day1"}, "xdg", "race/day1"},
        {{"--data-dir=@/race/day2"}, "xdg", "race/day2"},
        // Qt's own options go on to Qt, before or after the console's.
        {{"-style", "Fusion", "--data-dir", "@/race/day3"}, "xdg", "race/day3"},
        {{"--data-dir", "@/race/day4", "-style=Fusion"}, "xdg", "race/day4"},
        {{"--user-data"}, "xdg", "xdg/tavrel"},
        {{"--user-data"}, nullptr, "home/.local/share/tavrel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString() + " -> " + c.folder);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("terminal")));
        QStringList args;
        for (const QString& a : c.args)
            args << QString(a).replace(QLatin1Char('@'), root.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        if (c.xdgDataHome)
            env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QLatin1String(c.xdgDataHome)));
        else
            env.remove(QStringLiteral("XDG_DATA_HOME"));
        QProcess console;
        console.setProcessEnvironment(env);
        console.setWorkingDirectory(root.filePath(QStringLiteral("terminal")));
        console.start(program, args);
        ASSERT_TRUE(console.waitForStarted(10000));
        const QString settings = root.filePath(QLatin1String(c.folder) + QStringLiteral("/Tavrel.VIP"));
        QDeadlineTimer deadline(30000);
        while (!QFile::exists(settings) && console.state() == QProcess::Running && !deadline.hasExpired())
            QThread::msleep(20);
        EXPECT_TRUE(QFile::exists(settings)) << console.readAllStandardError().toStdString();
        EXPECT_TRUE(QFile::exists(root.filePath(QLatin1String(c.folder) + QStringLiteral("/Tavrel.VIP.lock"))));
        if (QLatin1String(c.folder) != QLatin1String("terminal")) {
            EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("terminal/Tavrel.VIP"))));
        }
        console.kill();
        console.waitForFinished(10000);
    }
}

TEST_F(ConsoleFolder, ConsoleRefusesWhatItDoesNotKnow)
{
    const QString program = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../tavrel"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        QStringList args;
        const char* said; // the first line on standard error
        bool noHome = false;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "tavrel: unknown argument: --frobnicate"},
        {{"extra-word"}, "tavrel: unknown argument: extra-word"},
        {{"--data-dir"}, "tavrel: --data-dir needs a folder"},
        {{"--data-dir="}, "tavrel: --data-dir needs a folder"},
        {{"--data-dir", ""}, "tavrel: --data-dir needs a folder"},
        {{"--verbose"}, "tavrel: --verbose goes with --headless"},
        {{"--user-data"}, "tavrel: --user-data needs XDG_DATA_HOME or HOME to be set", true},
    };
    for (const Case& c : cases) {
        const std::string what = c.args.join(' ').toStdString();
        QProcess console;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (c.noHome) {
            env.remove(QStringLiteral("HOME"));
            env.remove(QStringLiteral("XDG_DATA_HOME"));
        }
        console.setProcessEnvironment(env);
        console.setWorkingDirectory(dir.path());
        console.start(program, c.args);
        ASSERT_TRUE(console.waitForFinished(30000)) << what << " did not end";
        EXPECT_EQ(console.exitCode(), 2) << what;
        // Qt may say something of its own first (a missing runtime folder); the console's two
        // lines end it.
        const QByteArray said = console.readAllStandardError();
        EXPECT_TRUE(said.endsWith(QByteArray(c.said) + "\ntavrel: see tavrel --help\n"))
            << what << ": " << said.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Tavrel.VIP")))) << what;
    }
}

// The short and single-dash forms of help and version answer as the long ones do.
TEST_F(ConsoleFolder, HelpAndVersionInEveryForm)
{
    const QString program = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../tavrel"));
    const QStringList forms[] = {{"-h"}, {"--help"},   {"-help"}, {"--data-dir", "/nonexistent/x", "--help"},
                                 {"-v"}, {"--version"}};
    for (const QStringList& args : forms) {
        QProcess console;
        console.start(program, args);
        ASSERT_TRUE(console.waitForFinished(30000));
        EXPECT_EQ(console.exitCode(), 0) << args.join(' ').toStdString();
        const QByteArray out = console.readAllStandardOutput();
        if (args.last().startsWith(QLatin1String("-v")) || args.last() == QLatin1String("--version"))
            EXPECT_EQ(out, "tavrel " TAVREL_VERSION "\n") << args.join(' ').toStdString();
        else
            EXPECT_TRUE(out.startsWith("Usage: tavrel [--data-dir DIR | --user-data] [Qt options]\n") &&
                        out.contains("\nExit status: 0"))
                << args.join(' ').toStdString();
    }
}

} // namespace
