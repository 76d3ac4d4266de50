// The save at close when the disk reports a failure only where a healthy disk never does: at
// fsync, at close or at rename. This test program puts its own fsync, fdatasync, close and
// rename in front of the C library's (the program's own definitions win for every call in the
// process); they pass every call through until a test arms one of them for the files of its
// folder.
#include "SettingsConsoleFixture.h"

#include "app/TavrelApp.h"
#include "settings/Settings.h"

#include <QDir>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace settingstest;

namespace {

enum class Failing { Nothing, Fsync, Close, Rename };

std::atomic<Failing> g_failing{Failing::Nothing};
std::string g_failingFolder; // ends with '/'; written only while nothing is armed
std::atomic<int> g_failures{0};

bool inFailingFolder(std::string_view path) { return path.starts_with(g_failingFolder); }

// A regular file of the armed folder behind the descriptor.
bool failsFor(int fd, Failing call)
{
    if (g_failing.load() != call)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    return n > 0 && inFailingFolder(std::string_view(path, std::size_t(n)));
}

template <class Fn> Fn next(const char* name) { return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name)); }

int failWith(int err)
{
    ++g_failures;
    errno = err;
    return -1;
}

} // namespace

extern "C" int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    return failsFor(fd, Failing::Fsync) ? failWith(EIO) : real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    return failsFor(fd, Failing::Fsync) ? failWith(EIO) : real(fd);
}

// As on a network file system that reports a lost write at close: the descriptor is gone all
// the same.
extern "C" int close(int fd)
{
    static const auto real = next<int (*)(int)>("close");
    const bool fail = failsFor(fd, Failing::Close);
    const int result = real(fd);
    return fail ? failWith(EIO) : result;
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    if (g_failing.load() == Failing::Rename && inFailingFolder(to))
        return failWith(EIO);
    return real(from, to);
}

namespace {

const std::string kRoot = "2147483651";
const std::string kBefore = fileOf({kRoot + ",Miscl,Baud,1200,"});
const std::string kAfter = fileOf({kRoot + ",Miscl,Baud,9600,"});

struct FailureCase
{
    const char* name;
    Failing call;
    bool told;                    // the operator is told at close
    const std::string* fileAfter; // what Tavrel.VIP holds then (nullptr: not said)
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SaveFailureTest : public SettingsConsoleTest, public ::testing::WithParamInterface<FailureCase>
{
protected:
    void TearDown() override
    {
        g_failing = Failing::Nothing;
        SettingsConsoleTest::TearDown();
    }

    void arm(Failing call)
    {
        g_failingFolder = QDir(m_dir.path()).canonicalPath().toStdString() + '/';
        g_failures = 0;
        g_failing = call;
    }

    // Files of the folder, other than the settings file, that hold settings: what a save that
    // gave up left behind (whatever name it wrote under).
    std::vector<std::string> strayCopies() const
    {
        std::vector<std::string> stray;
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (name != QLatin1String("Tavrel.VIP") &&
                readFile(pathOf(name.toLatin1().constData())).starts_with("VIPREG"))
                stray.push_back(name.toStdString());
        }
        return stray;
    }
};

// A failure that only fsync or close reports is not a saved file: the operator is told at
// close, with the file and the system's words. Where fsync fails, the previous file stays whole,
// as a power cut right after the close must find it: the new bytes never took its place. Where
// only the rename fails, the settings still reach the file, written in place. No copy of the
// settings is left beside the file either way.
TEST_P(SaveFailureTest, IsToldAtCloseOrTheSettingsStillReachTheFile)
{
    writeFile(vip(), kBefore);
    g_PrivateRegKey.Load();
    ASSERT_EQ(g_PrivateRegKey.loadError(), "");
    WriteSetting("Baud", 9600);

    arm(GetParam().call);
    SaveSettingsAtExit();
    g_failing = Failing::Nothing;

    EXPECT_GT(g_failures.load(), 0) << "the save never reached the failing call";
    if (GetParam().told) {
        ASSERT_EQ(m_boxes.size(), 1) << "the failed save was not told";
        EXPECT_TRUE(Contains(m_boxes[0].toStdString(), {vip(), std::strerror(EIO)}));
    } else {
        EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join(" | ").toStdString();
    }
    if (GetParam().fileAfter) {
        EXPECT_EQ(readFile(vip()), *GetParam().fileAfter);
    }
    EXPECT_EQ(strayCopies(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Store, SaveFailureTest,
                         ::testing::Values(FailureCase{"Fsync", Failing::Fsync, true, &kBefore},
                                           FailureCase{"Close", Failing::Close, true, nullptr},
                                           FailureCase{"Rename", Failing::Rename, false, &kAfter}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
