// The settings store where the disk does not cooperate: a folder or a file that may not be
// written, a copy that cannot be made, a file far larger than any settings file. Settings are
// either saved or the operator is told; a foreign file is never overwritten without its copy.
#include "SettingsConsoleFixture.h"

#include "app/TavrelApp.h"
#include "platform/Hooks.h"
#include "settings/Settings.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace settingstest;

namespace {

const std::string kRoot = "2147483651";
const std::string kBefore = fileOf({kRoot + ",Miscl,Baud,1200,", kRoot + ",Miscl,IPPort,50000,"});
const std::string kAfter = fileOf({kRoot + ",Miscl,Baud,9600,", kRoot + ",Miscl,IPPort,50000,"});

class StoreFailureTest : public SettingsConsoleTest
{
protected:
    void SetUp() override
    {
        SettingsConsoleTest::SetUp();
        // Others may pass through the folder, as through a home directory.
        ASSERT_EQ(::chmod(dir().c_str(), 0755), 0);
    }

    std::string dir() const { return m_dir.path().toStdString(); }
    void makeFolderReadOnly() { ASSERT_EQ(::chmod(dir().c_str(), 0555), 0); }
    bool exists(const char* name) const
    {
        struct stat st;
        return ::lstat(pathOf(name).c_str(), &st) == 0;
    }
};

// ---------------------------------------------------------------------------------------------
// Saving where the file cannot be replaced

// A folder the user may not write: the file is written in place, the same file as before.
TEST_F(StoreFailureTest, FolderNotWritableWritesTheFileInPlace)
{
    writeFile(vip(), kBefore);
    ASSERT_EQ(::chmod(vip().c_str(), 0666), 0);
    g_PrivateRegKey.Load();
    ASSERT_EQ(g_PrivateRegKey.loadNotice(), "");
    WriteSetting("Baud", 9600);
    struct stat before;
    ASSERT_EQ(::stat(vip().c_str(), &before), 0);
    makeFolderReadOnly();
    {
        AsOrdinaryUser user;
        EXPECT_TRUE(g_PrivateRegKey.Save());
    }
    EXPECT_EQ(g_PrivateRegKey.saveError(), "");
    EXPECT_EQ(readFile(vip()), kAfter);
    struct stat after;
    ASSERT_EQ(::stat(vip().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(temporaries(), QStringList());
}

// Whatever holds a name beside the file (the name saves once wrote to, as a directory or a
// link) is left alone: each save makes a new file of its own name and renames it into place.
TEST_F(StoreFailureTest, NamesBesideTheFileAreNoObstacle)
{
    const std::function<int(const char*)> obstacles[] = {
        [](const char* path) { return ::mkdir(path, 0755); },
        [](const char* path) { return ::symlink("elsewhere", path); },
    };
    for (const auto& makeObstacle : obstacles) {
        writeFile(vip(), kBefore);
        ASSERT_EQ(::chmod(vip().c_str(), 0640), 0);
        g_PrivateRegKey.Load();
        WriteSetting("Baud", 9600);
        ASSERT_EQ(makeObstacle(pathOf("Tavrel.VIP.tmp").c_str()), 0);
        struct stat before;
        ASSERT_EQ(::stat(vip().c_str(), &before), 0);
        EXPECT_TRUE(g_PrivateRegKey.Save());
        EXPECT_EQ(g_PrivateRegKey.saveError(), "");
        EXPECT_EQ(readFile(vip()), kAfter);
        struct stat after;
        ASSERT_EQ(::stat(vip().c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "written in place";
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_FALSE(QFileInfo(QString::fromStdString(pathOf("Tavrel.VIP.tmp"))).isFile());
        EXPECT_TRUE(exists("Tavrel.VIP.tmp"));
        EXPECT_FALSE(exists("elsewhere"));
        EXPECT_EQ(temporaries(), QStringList());
        ASSERT_EQ(::remove(pathOf("Tavrel.VIP.tmp").c_str()), 0);
    }
}

// Neither way of saving works: the previous file stays whole and the message says where and why.
TEST_F(StoreFailureTest, SaveThatCannotBeDoneIsReportedAndKeepsTheFile)
{
    writeFile(vip(), kBefore);
    g_PrivateRegKey.Load();
    WriteSetting("Baud", 9600);
    makeFolderReadOnly();
    ASSERT_EQ(::chmod(vip().c_str(), 0444), 0);
    {
        AsOrdinaryUser user;
        EXPECT_FALSE(g_PrivateRegKey.Save());
    }
    EXPECT_TRUE(Contains(g_PrivateRegKey.saveError(), {vip(), std::strerror(EACCES)}));
    EXPECT_EQ(readFile(vip()), kBefore);
    EXPECT_EQ(temporaries(), QStringList());
}

// ---------------------------------------------------------------------------------------------
// A file that may be read but not written

TEST_F(StoreFailureTest, ReadOnlyFileIsUsedButNotWritten)
{
    writeFile(vip(), kBefore);
    ASSERT_EQ(::chmod(vip().c_str(), 0444), 0);
    {
        AsOrdinaryUser user;
        g_PrivateRegKey.Load();
    }
    EXPECT_EQ(g_PrivateRegKey.loadError(), "");
    EXPECT_TRUE(Contains(g_PrivateRegKey.loadNotice(), {vip(), std::strerror(EACCES), "changes", "will not be saved"}));
    EXPECT_EQ(ReadSetting("Baud", 9600), 1200);
    EXPECT_EQ(ReadSetting("IPPort", 0), 50000);

    WriteSetting("Baud", 4800);
    EXPECT_FALSE(g_PrivateRegKey.Save());
    EXPECT_EQ(g_PrivateRegKey.saveError(), ""); // said at the start; nothing new to say
    EXPECT_EQ(readFile(vip()), kBefore);
    EXPECT_FALSE(exists("Tavrel.VIP.bak"));
    EXPECT_EQ(temporaries(), QStringList());
}

// ---------------------------------------------------------------------------------------------
// A foreign file whose copy cannot be made

struct NoCopyCase
{
    const char* label;
    const char* blockingDirectory; // made in the folder; nullptr: see copyTooLarge
    bool copyTooLarge;             // no file may grow past a few bytes; false: the folder is not writable
};

void PrintTo(const NoCopyCase& c, std::ostream* os) { *os << c.label; }

class ForeignWithoutCopyTest : public StoreFailureTest, public ::testing::WithParamInterface<NoCopyCase>
{};

TEST_P(ForeignWithoutCopyTest, IsLeftAloneAndTheOperatorIsTold)
{
    const std::string foreign = "[Miscl]\nBaud=1200\n";
    writeFile(vip(), foreign);
    ASSERT_EQ(::chmod(vip().c_str(), 0666), 0);
    if (GetParam().blockingDirectory) {
        ASSERT_EQ(::mkdir(pathOf(GetParam().blockingDirectory).c_str(), 0755), 0);
    } else if (!GetParam().copyTooLarge) {
        makeFolderReadOnly();
    }
    {
        std::optional<AsOrdinaryUser> user;
        std::optional<FileSizeLimit> limit;
        if (GetParam().copyTooLarge)
            limit.emplace(4);
        else if (!GetParam().blockingDirectory)
            user.emplace();
        g_PrivateRegKey.Load();
        EXPECT_EQ(g_PrivateRegKey.loadError(), "");
        EXPECT_TRUE(
            Contains(g_PrivateRegKey.loadNotice(), {vip(), vip() + ".bak", "default settings", "will not be saved"}));
        EXPECT_TRUE(g_PrivateRegKey.records().empty());
        WriteSetting("Baud", 9600);
        EXPECT_FALSE(g_PrivateRegKey.Save());
    }
    EXPECT_EQ(readFile(vip()), foreign);
    EXPECT_EQ(temporaries(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Store, ForeignWithoutCopyTest,
                         ::testing::Values(NoCopyCase{"CopyNameIsADirectory", "Tavrel.VIP.bak", false},
                                           NoCopyCase{"CopyCannotBeWritten", nullptr, true},
                                           NoCopyCase{"FolderNotWritable", nullptr, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Files far larger than any settings file

std::string manyRecords(std::size_t n)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < n; ++i)
        lines.push_back("1,S," + std::to_string(i) + ",0,");
    return fileOf(lines);
}

struct LargeCase
{
    const char* label;
    std::function<std::string()> content;
    std::size_t sparseSize; // grown to this size with zeros after the content; 0 for none
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.label; }

class TooLargeTest : public StoreFailureTest, public ::testing::WithParamInterface<LargeCase>
{};

TEST_P(TooLargeTest, IsKeptAsCopyAndTheRunStartsWithDefaults)
{
    writeFile(vip(), GetParam().content());
    if (GetParam().sparseSize) {
        ASSERT_EQ(::truncate(vip().c_str(), static_cast<off_t>(GetParam().sparseSize)), 0);
    }
    const std::string original = readFile(vip());

    g_PrivateRegKey.Load();
    EXPECT_EQ(g_PrivateRegKey.loadError(), "");
    EXPECT_TRUE(Contains(g_PrivateRegKey.loadNotice(), {vip(), vip() + ".bak", "default settings"}));
    EXPECT_TRUE(g_PrivateRegKey.records().empty());
    EXPECT_EQ(g_PrivateRegKey.path(), vip());
    EXPECT_TRUE(readFile(pathOf("Tavrel.VIP.bak")) == original);

    EXPECT_EQ(ReadSetting("Baud", 9600), 9600);
    EXPECT_TRUE(g_PrivateRegKey.Save());
    EXPECT_EQ(readFile(vip()), fileOf({kRoot + ",Miscl,Baud,9600,"}));
}

INSTANTIATE_TEST_SUITE_P(Store, TooLargeTest,
                         ::testing::Values(LargeCase{"OverTheSizeLimit", [] { return kBefore; },
                                                     CPrivateRegKey::kMaxFileSize + 1},
                                           LargeCase{"ForeignOverTheSizeLimit", [] { return std::string("junk"); },
                                                     CPrivateRegKey::kMaxFileSize + 1},
                                           LargeCase{"MoreRecordsThanTheLimit",
                                                     [] { return manyRecords(CPrivateRegKey::kMaxRecords + 1); }, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(StoreFailureTest, FileAtTheLimitsLoads)
{
    writeFile(vip(), manyRecords(CPrivateRegKey::kMaxRecords));
    ASSERT_EQ(::truncate(vip().c_str(), static_cast<off_t>(CPrivateRegKey::kMaxFileSize)), 0);
    g_PrivateRegKey.Load();
    EXPECT_EQ(g_PrivateRegKey.loadError(), "");
    EXPECT_EQ(g_PrivateRegKey.loadNotice(), "");
    EXPECT_EQ(g_PrivateRegKey.records().size(), CPrivateRegKey::kMaxRecords);
    EXPECT_FALSE(exists("Tavrel.VIP.bak"));
}

// The peak resident memory of this process since the last reset, in bytes.
long long peakResidentBytes()
{
    const std::string status = readFile("/proc/self/status");
    std::smatch m;
    if (!std::regex_search(status, m, std::regex(R"(VmHWM:\s+(\d+) kB)")))
        return -1;
    return std::stoll(m[1]) * 1024;
}

long long residentBytes()
{
    const std::string status = readFile("/proc/self/status");
    std::smatch m;
    if (!std::regex_search(status, m, std::regex(R"(VmRSS:\s+(\d+) kB)")))
        return -1;
    return std::stoll(m[1]) * 1024;
}

bool resetPeakResident()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

struct JunkCase
{
    const char* label;
    std::string unit; // repeated to fill the file after "VIPREG"
};

void PrintTo(const JunkCase& c, std::ostream* os) { *os << c.label; }

class JunkMemoryTest : public StoreFailureTest, public ::testing::WithParamInterface<JunkCase>
{};

// Loading a junk file of 4 MiB holds far less memory than the file's size more than a few
// times over (it once took some sixty times the file's size). A bound only a gross fault breaks.
TEST_P(JunkMemoryTest, LoadMemoryStaysInProportion)
{
    constexpr std::size_t kSize = 4 * 1024 * 1024;
    std::string bytes = "VIPREG";
    bytes.reserve(kSize + GetParam().unit.size());
    while (bytes.size() < kSize)
        bytes += GetParam().unit;
    writeFile(vip(), bytes);
    bytes = std::string();

    if (!resetPeakResident())
        GTEST_SKIP() << "this system cannot reset the peak resident memory figure";
    const long long before = residentBytes();
    g_PrivateRegKey.Load();
    const long long peak = peakResidentBytes();
    ASSERT_GT(before, 0);
    EXPECT_LT(peak - before, 4LL * static_cast<long long>(kSize)) << "peak " << peak << " before " << before;
    EXPECT_LE(g_PrivateRegKey.records().size(), CPrivateRegKey::kMaxRecords);
}

INSTANTIATE_TEST_SUITE_P(Store, JunkMemoryTest,
                         ::testing::Values(JunkCase{"EmptyFrames", "\xA5\x5A"},
                                           JunkCase{"SmallestSettings", "\xA5\x61\x61\x5A"}), // ",," framed
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// What the operator is told, at start-up and at close

class OperatorMessagesTest : public StoreFailureTest
{
protected:
    // The texts of the boxes shown so far.
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> texts;
        for (const QByteArray& text : m_boxes)
            texts.push_back(text.toStdString());
        return texts;
    }
};

TEST_F(OperatorMessagesTest, StartUpShowsWhatTheLoadFound)
{
    writeFile(vip(), kBefore);
    ASSERT_EQ(::chmod(vip().c_str(), 0444), 0);
    {
        AsOrdinaryUser user;
        g_PrivateRegKey.Load();
    }
    ReportSettingsLoad();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], g_PrivateRegKey.loadNotice());
    EXPECT_TRUE(Contains(boxes()[0], {vip(), "will not be saved"}));

    // The fixed text of an open error comes first, on its own line; then the file and why.
    m_boxes.clear();
    ::unlink(vip().c_str());
    ASSERT_EQ(::mkdir(vip().c_str(), 0755), 0);
    g_PrivateRegKey.Load();
    ReportSettingsLoad();
    EXPECT_EQ(boxes(), std::vector<std::string>{"The file could not be accessed.\nThe settings file " + vip() +
                                                " cannot be opened (" + std::strerror(EISDIR) +
                                                "): the default settings are used, and the settings of this "
                                                "run will not be saved."});
}

// A folder the console may not write, with no settings file in it: the box at start-up names
// the file, why it cannot be made and that nothing of the run will be kept there; at close
// nothing is written and the terminal (or the session's log) says so again.
TEST_F(OperatorMessagesTest, UnwritableFolderIsNamedAtStartAndAtClose)
{
    makeFolderReadOnly();
    {
        AsOrdinaryUser user;
        g_PrivateRegKey.Load();
    }
    ReportSettingsLoad();
    const std::string why = "The settings file " + vip() + " cannot be created (" + std::strerror(EACCES) +
                            "): the default settings are used, and the settings of this run will not be saved in " +
                            dir() + ".";
    EXPECT_EQ(boxes(), std::vector<std::string>{"The file could not be accessed.\n" + why});

    WriteSetting("Baud", 4800);
    ::testing::internal::CaptureStderr();
    {
        AsOrdinaryUser user;
        SaveSettingsAtExit();
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "tavrel: settings not saved. " + why + "\n");
    EXPECT_EQ(boxes().size(), 1u) << "the box at start-up said so; no second box at close";
    EXPECT_FALSE(exists("Tavrel.VIP"));
}

TEST_F(OperatorMessagesTest, CloseShowsAFailedSaveOnly)
{
    writeFile(vip(), kBefore);
    g_PrivateRegKey.Load();
    WriteSetting("Baud", 9600);
    SaveSettingsAtExit();
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(readFile(vip()), kAfter);

    WriteSetting("Baud", 4800);
    makeFolderReadOnly();
    ASSERT_EQ(::chmod(vip().c_str(), 0444), 0);
    {
        AsOrdinaryUser user;
        SaveSettingsAtExit();
    }
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(Contains(boxes()[0], {vip(), std::strerror(EACCES)}));
    EXPECT_EQ(readFile(vip()), kAfter);
}

} // namespace
