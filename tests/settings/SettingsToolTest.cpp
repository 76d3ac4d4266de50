// tavrel-settings, run as a program on real files: reading shows every key and never creates or
// changes a file, wrong requests are refused with a reason and status 2, and a folder where a
// console runs is not written unless forced.
#include "SettingsConsoleFixture.h"

#include "settings/ConsoleLock.h"
#include "settings/SettingsKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace settingstest;

namespace {

struct ToolRun
{
    int status = -1;
    QString out;
    QString err;
};

class SettingsTool : public SettingsConsoleTest
{
protected:
    static QString program()
    {
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../tavrel-settings"));
    }

    // Runs the tool on the test's folder (through --dir, from elsewhere).
    ToolRun Run(const QStringList& args) const
    {
        QProcess p;
        p.setWorkingDirectory(QDir::tempPath());
        p.start(program(), QStringList{QStringLiteral("--dir"), m_dir.path()} + args);
        ToolRun run;
        if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) {
            run.err = p.errorString();
            return run;
        }
        run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(p.readAllStandardError());
        return run;
    }

    QStringList Files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
};

TEST_F(SettingsTool, ListShowsEveryKeyWithValueOrDefaultAndMeaning)
{
    const std::string p = "2147483651,Miscl,";
    writeFile(vip(), fileOf({p + "Baud,19200,", p + "IPAddress,0,10.1.2.3", "7,Other,Colour,4,red"}));

    const ToolRun run = Run({QStringLiteral("list")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Every key of both tables, then the one foreign record.
    const int keys = int(kSettingKeys.size() + kOptionalSettingKeys.size());
    ASSERT_EQ(lines.size(), keys + 1) << run.out.toStdString();
    for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
        const QStringList words = lines[int(i)].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(words.size(), 3) << lines[int(i)].toStdString();
        EXPECT_EQ(words[0], QLatin1String(kSettingKeys[i].name));
        // Name, value, "(default)" when not stored, then a meaning of a few words at least.
        EXPECT_GE(words.size(), 5) << "no meaning: " << lines[int(i)].toStdString();
    }
    EXPECT_TRUE(lines[1].contains(QRegularExpression(QStringLiteral("^Baud +19200 +[a-z]")))) << lines[1].toStdString();
    EXPECT_TRUE(lines[3].contains(QRegularExpression(QStringLiteral("^IPAddress +\"10\\.1\\.2\\.3\" +[A-Za-z]"))))
        << lines[3].toStdString();
    EXPECT_TRUE(lines[0].contains(QRegularExpression(QStringLiteral("^ComPort +0 \\(default\\) "))));
    EXPECT_TRUE(lines[17].contains(QRegularExpression(QStringLiteral("^Brightness +5 \\(default\\) "))));
    // The key stored only once set follows the table's keys, with its default when absent.
    EXPECT_TRUE(lines[19].contains(QRegularExpression(QStringLiteral("^AutoReconnect +0 \\(default\\) +[a-z0-9]"))))
        << lines[19].toStdString();
    EXPECT_TRUE(lines[keys].startsWith(QLatin1String("7,Other,Colour  4 \"red\"")));
    // Each line ends with the values the key takes.
    const std::pair<int, const char*> ranges[] = {
        {0, "; takes 0 to 255"},   {1, "; takes 1 to 4000000"},
        {2, "; takes 0 to 65535"}, {4, "; takes 0 or 1"},
        {9, "; takes 0 to 4"},     {11, "; takes 1 to 3"},
        {17, "; takes 1 to 10"},   {18, "; takes 0 to 99"},
        {19, "; takes 0 or 1"},    {3, "; takes a dotted IPv4 address"},
    };
    for (const auto& [line, range] : ranges)
        EXPECT_TRUE(lines[line].contains(QLatin1String(range))) << lines[line].toStdString();
}

// AutoReconnect is a setting of the console although a first run does not write it: the tool
// reads it (0 when absent), sets it, and does not list a stored one as a foreign record.
TEST_F(SettingsTool, KnowsTheKeyStoredOnlyOnceSet)
{
    EXPECT_EQ(Run({QStringLiteral("get"), QStringLiteral("AutoReconnect")}).out, QStringLiteral("0\n"));
    ToolRun run = Run({QStringLiteral("set"), QStringLiteral("AutoReconnect"), QStringLiteral("1")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(Run({QStringLiteral("get"), QStringLiteral("AutoReconnect")}).out, QStringLiteral("1\n"));
    run = Run({QStringLiteral("list")});
    EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("\nAutoReconnect +1 +[a-z0-9]"))))
        << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QLatin1String("not a setting"))) << run.out.toStdString();
    run = Run({QStringLiteral("set-text"), QStringLiteral("AutoReconnect"), QStringLiteral("yes")});
    EXPECT_EQ(run.status, 2);
}

// Reading a folder without settings answers with the defaults and leaves the folder empty.
TEST_F(SettingsTool, ReadingCreatesNoFile)
{
    struct Case
    {
        QStringList args;
        QString out;
    };
    const Case cases[] = {
        {{"get", "Baud"}, "9600\n"},
        {{"get", "TotalDigits"}, "3\n"},
        {{"get", "ComPort"}, "0\n"},
        {{"get", "IPAddress"}, "\n"},
        {{"list"}, {}},
    };
    for (const Case& c : cases) {
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.status, 0) << c.args.join(' ').toStdString() << ": " << run.err.toStdString();
        if (!c.out.isNull()) {
            EXPECT_EQ(run.out, c.out) << c.args.join(' ').toStdString();
        }
        EXPECT_EQ(Files(), QStringList()) << c.args.join(' ').toStdString();
    }
}

TEST_F(SettingsTool, RefusesWrongRequestsWithAReason)
{
    const std::string before = fileOf({"2147483651,Miscl,Baud,19200,"});
    writeFile(vip(), before);
    struct Case
    {
        QStringList args;
        const char* reason;
    };
    const Case cases[] = {
        {{"get", "Bogus"}, "no setting is called \"Bogus\""},
        {{"get", "baud"}, "no setting is called \"baud\""},
        {{"set", "Brightnes", "5"}, "no setting is called \"Brightnes\""},
        {{"set", "Baud", "fast"}, "Baud holds a whole number, not \"fast\""},
        {{"set", "Baud", "96OO"}, "Baud holds a whole number"},
        {{"set", "Baud", ""}, "Baud holds a whole number"},
        {{"set", "Baud", "99999999999"}, "Baud holds a whole number"},
        {{"set-text", "Baud", "9600"}, "Baud holds a number: use set Baud NUMBER"},
        {{"set", "IPAddress", "10"}, "IPAddress holds text: use set-text IPAddress TEXT"},
        {{"frobnicate"}, "usage: tavrel-settings"},
        {{"get"}, "usage: tavrel-settings"},
        {{"--bogus", "list"}, "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.reason)))
            << c.args.join(' ').toStdString() << ": " << run.err.toStdString();
    }
    EXPECT_EQ(readFile(vip()), before);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Tavrel.VIP")});
}

// A running console writes its settings when it closes, over anything changed meanwhile.
TEST_F(SettingsTool, WritesOnlyWhenNoConsoleRunsThereOrWhenForced)
{
    auto console = std::make_unique<CConsoleLock>();
    ASSERT_EQ(console->Acquire(m_dir.path().toStdString()), CConsoleLock::Result::Alone);

    ToolRun run = Run({QStringLiteral("set"), QStringLiteral("Baud"), QStringLiteral("19200")});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(QLatin1String("console is running in this folder"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("--force"))) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(vip())));
    // Reading goes on as usual.
    EXPECT_EQ(Run({QStringLiteral("get"), QStringLiteral("Baud")}).out, QStringLiteral("9600\n"));

    run = Run({QStringLiteral("--force"), QStringLiteral("set-text"), QStringLiteral("IPAddress"),
               QStringLiteral("10.0.0.9")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(readFile(vip()), fileOf({"2147483651,Miscl,IPAddress,0,10.0.0.9"}));

    console.reset();
    run = Run({QStringLiteral("set"), QStringLiteral("Baud"), QStringLiteral("115200")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(Run({QStringLiteral("get"), QStringLiteral("Baud")}).out, QStringLiteral("115200\n"));
}

// A value the console cannot use is refused with the key's range, and nothing is written: not
// with --force either, which is only about a console running in the folder. The bounds
// themselves are taken.
TEST_F(SettingsTool, RefusesValuesOutsideEachKeysRange)
{
    const std::string before = fileOf({"2147483651,Miscl,Brightness,7,"});
    writeFile(vip(), before);
    struct Case
    {
        const char* command;
        const char* name;
        const char* value;
        const char* range; // as the refusal names it
    };
    const Case refused[] = {
        {"set", "IPPort", "70000", "IPPort must be 0 to 65535"},
        {"set", "IPPort", "65536", "IPPort must be 0 to 65535"},
        {"set", "IPPort", "-1", "IPPort must be 0 to 65535"},
        {"set", "ComPort", "-1", "ComPort must be 0 to 255"},
        {"set", "ComPort", "256", "ComPort must be 0 to 255"},
        {"set", "Baud", "0", "Baud must be 1 to 4000000"},
        {"set", "Baud", "-19200", "Baud must be 1 to 4000000"},
        {"set", "Brightness", "99", "Brightness must be 1 to 10"},
        {"set", "Brightness", "0", "Brightness must be 1 to 10"},
        {"set", "DisplayMode", "9", "DisplayMode must be 0 to 4"},
        {"set", "DisplayMode", "-1", "DisplayMode must be 0 to 4"},
        {"set", "TotalPos", "1000", "TotalPos must be 0 to 99"},
        {"set", "TotalPos", "-3", "TotalPos must be 0 to 99"},
        {"set", "TotalDigits", "4", "TotalDigits must be 1 to 3"},
        {"set", "TotalDigits", "0", "TotalDigits must be 1 to 3"},
        {"set", "Automatic", "2", "Automatic must be 0 or 1"},
        {"set", "EnableFS", "-1", "EnableFS must be 0 or 1"},
        {"set", "AutoReconnect", "5", "AutoReconnect must be 0 or 1"},
        {"set-text", "IPAddress", "hello", "IPAddress must be a dotted IPv4 address"},
        {"set-text", "IPAddress", "256.1.1.1", "IPAddress must be a dotted IPv4 address"},
        {"set-text", "IPAddress", "10.1.2", "IPAddress must be a dotted IPv4 address"},
        {"set-text", "IPAddress", "10.1.2.3.4", "IPAddress must be a dotted IPv4 address"},
        {"set-text", "IPAddress", "10.1.2.3 ", "IPAddress must be a dotted IPv4 address"},
        {"set-text", "IPAddress", "localhost", "IPAddress must be a dotted IPv4 address"},
        // The panel's listen address: ADDR:PORT, numeric, a port the panel can be found on.
        {"set-text", "PanelListen", "127.0.0.1", "PanelListen must be ADDR:PORT"},
        {"set-text", "PanelListen", "127.0.0.1:0", "PanelListen must be ADDR:PORT"},
        {"set-text", "PanelListen", "127.0.0.1:65536", "PanelListen must be ADDR:PORT"},
        {"set-text", "PanelListen", "127.0.0.1:84a3", "PanelListen must be ADDR:PORT"},
        {"set-text", "PanelListen", "localhost:8443", "PanelListen must be ADDR:PORT"},
        {"set-text", "PanelListen", "::1:8443", "PanelListen must be ADDR:PORT"},
        {"set-text", "PanelListen", "[127.0.0.1]:8443", "PanelListen must be ADDR:PORT"},
        {"set-text", "PanelListen", ":8443", "PanelListen must be ADDR:PORT"},
        {"set", "PanelPlainHttp", "2", "PanelPlainHttp must be 0 or 1"},
        {"set", "PanelSessionIdle", "0", "PanelSessionIdle must be 1 to 43200"},
        {"set", "PanelSessionIdle", "86400", "PanelSessionIdle must be 1 to 43200"},
        {"set-text", "PanelPasswordHash", "pbkdf2-sha256$1$AAAAAAAAAAA=$AAAA",
         "PanelPasswordHash must be what set-panel-password stores"},
    };
    for (const Case& c : refused) {
        for (const bool force : {false, true}) {
            const QStringList args = (force ? QStringList{QStringLiteral("--force")} : QStringList()) +
                                     QStringList{c.command, c.name, c.value};
            const ToolRun run = Run(args);
            EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
            EXPECT_TRUE(run.err.contains(QLatin1String(c.range)) && run.err.contains(QLatin1String(c.value)))
                << args.join(' ').toStdString() << ": " << run.err.toStdString();
        }
    }
    EXPECT_EQ(readFile(vip()), before);

    const Case taken[] = {
        {"set", "IPPort", "65535", "65535"},
        {"set", "IPPort", "0", "0"},
        {"set", "ComPort", "255", "255"},
        {"set", "ComPort", "0", "0"},
        {"set", "Baud", "4000000", "4000000"},
        {"set", "Baud", "1", "1"},
        {"set", "Brightness", "10", "10"},
        {"set", "Brightness", "1", "1"},
        {"set", "DisplayMode", "4", "4"},
        {"set", "TotalPos", "99", "99"},
        {"set", "TotalPos", "0", "0"},
        {"set", "TotalDigits", "1", "1"},
        {"set", "TotalDigits", "3", "3"},
        {"set", "Automatic", "1", "1"},
        {"set-text", "IPAddress", "255.255.255.255", "255.255.255.255"},
        {"set-text", "IPAddress", "0.0.0.0", "0.0.0.0"},
        {"set-text", "IPAddress", "", ""},
        {"set-text", "PanelListen", "127.0.0.1:8443", "127.0.0.1:8443"},
        {"set-text", "PanelListen", "0.0.0.0:1", "0.0.0.0:1"},
        {"set-text", "PanelListen", "[::1]:65535", "[::1]:65535"},
        {"set-text", "PanelListen", "", ""},
        {"set-text", "PanelCert", "/etc/tavrel/panel.crt", "/etc/tavrel/panel.crt"},
        {"set", "PanelPlainHttp", "1", "1"},
        {"set", "PanelSessionIdle", "5", "5"},
    };
    for (const Case& c : taken) {
        const ToolRun run = Run({c.command, c.name, c.value});
        EXPECT_EQ(run.status, 0) << c.name << " " << c.value << ": " << run.err.toStdString();
        EXPECT_EQ(Run({QStringLiteral("get"), c.name}).out, QString::fromLatin1(c.range) + QLatin1Char('\n')) << c.name;
    }
}

// Four writers at once, as a tool changing settings while others do the same: each sets its own
// key to 1, 2, 3, ... in turn while the file is read again and again as any program reads it.
// Every read finds the whole file with every key, no key's value ever goes back (a save built
// from a file loaded before another writer's save would put the older value back), every run
// succeeds, each key ends at its writer's last value, and nothing is left beside the file.
TEST_F(SettingsTool, WritersAtOnceKeepEachOthersKeys)
{
    struct Writer
    {
        const char* command;
        const char* key;
        QString (*value)(int);
    };
    const Writer writers[] = {
        {"set", "ComPort", [](int i) { return QString::number(i); }},
        {"set", "Baud", [](int i) { return QString::number(i); }},
        {"set", "IPPort", [](int i) { return QString::number(i); }},
        {"set-text", "IPAddress", [](int i) { return QStringLiteral("127.0.0.%1").arg(i); }},
    };
    constexpr int kWriters = int(std::size(writers));
    constexpr int kSets = 20;
    const std::string p = "2147483651,Miscl,";
    writeFile(vip(), fileOf({p + "ComPort,0,", p + "Baud,0,", p + "IPPort,0,", p + "IPAddress,0,127.0.0.0"}));
    // The number a key's record holds: its number, or the last part of the address.
    const auto valueOf = [](const CRegRecord& r) {
        if (r.m_strName != "IPAddress")
            return int(r.m_nValue);
        return std::stoi(r.m_strValue.substr(r.m_strValue.rfind('.') + 1));
    };

    std::mutex mutex;
    QStringList failures; // runs that did not succeed, under mutex
    std::atomic<int> running{kWriters};
    std::vector<std::thread> threads;
    for (const Writer& w : writers) {
        threads.emplace_back([&, w] {
            for (int i = 1; i <= kSets; ++i) {
                const QStringList args{QLatin1String(w.command), QLatin1String(w.key), w.value(i)};
                const ToolRun run = Run(args);
                if (run.status != 0) {
                    std::lock_guard lock(mutex);
                    failures << args.join(' ') + QStringLiteral(": status %1: ").arg(run.status) + run.err.trimmed();
                }
            }
            --running;
        });
    }
    int reads = 0;
    std::vector<std::string> badReads;
    std::map<std::string, int> lastSeen;
    while (running.load() > 0 && reads < 200000) {
        ++reads;
        const std::string bytes = readFile(vip());
        CPrivateRegKey file;
        file.LoadFromBytes(bytes);
        std::string why;
        if (bytes.empty())
            why = "an empty file";
        else if (file.SaveToBytes() != bytes || file.records().size() != std::size_t(kWriters))
            why = "a file of " + std::to_string(bytes.size()) + " bytes with " + std::to_string(file.records().size()) +
                  " whole records";
        for (const CRegRecord& r : file.records()) {
            int& last = lastSeen[r.m_strName];
            if (valueOf(r) < last)
                why += r.m_strName + " back from " + std::to_string(last) + " to " + std::to_string(valueOf(r)) + "; ";
            last = std::max(last, valueOf(r));
        }
        if (!why.empty())
            badReads.push_back(why);
        ::usleep(50);
    }
    for (std::thread& t : threads)
        t.join();

    EXPECT_TRUE(failures.isEmpty()) << failures.size()
                                    << " failed runs, the first: " << failures.value(0).toStdString();
    EXPECT_TRUE(badReads.empty()) << badReads.size() << " of " << reads << " reads went wrong, the first: "
                                  << (badReads.empty() ? std::string() : badReads.front());
    CPrivateRegKey file;
    file.LoadFromBytes(readFile(vip()));
    ASSERT_EQ(file.records().size(), std::size_t(kWriters));
    for (const CRegRecord& r : file.records())
        EXPECT_EQ(valueOf(r), kSets) << r.m_strName;
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Tavrel.VIP")});
    EXPECT_EQ(temporaries(), QStringList());
}

// On a read-only file system (mounted so in a private mount namespace, which works for root
// too) reading works and a write fails with the reason.
TEST_F(SettingsTool, ReadsFromAReadOnlyFileSystem)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare (util-linux) is not installed: the read-only mount cannot be made";
    QProcess probe;
    probe.start(unshare, {QStringLiteral("-rm"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        GTEST_SKIP() << "no private mount namespace here (unshare -rm): " << probe.readAllStandardError().toStdString();

    writeFile(vip(), fileOf({"2147483651,Miscl,TotalPos,12,"}));
    const QString dir = m_dir.path();
    // The tool runs inside the namespace, after the test's folder was made read-only there.
    const QString script =
        QStringLiteral("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1' && exec \"$@\"").arg(dir);
    auto runReadOnly = [&](const QStringList& args) {
        QProcess p;
        p.start(unshare, QStringList{QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                     QStringLiteral("sh"), program(), QStringLiteral("--dir"), dir} +
                             args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return std::make_pair(p.exitCode(),
                              QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    auto [status, out] = runReadOnly({QStringLiteral("get"), QStringLiteral("TotalPos")});
    EXPECT_EQ(status, 0) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("12\n"));
    std::tie(status, out) = runReadOnly({QStringLiteral("list")});
    EXPECT_EQ(status, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\nTotalPos +12 ")))) << out.toStdString();
    std::tie(status, out) = runReadOnly({QStringLiteral("set"), QStringLiteral("TotalPos"), QStringLiteral("3")});
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(out.contains(QLatin1String("Tavrel.VIP cannot be written (Read-only file system)")))
        << out.toStdString();
    EXPECT_EQ(readFile(vip()), fileOf({"2147483651,Miscl,TotalPos,12,"}));
}

} // namespace
