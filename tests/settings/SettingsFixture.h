#pragma once
#include "settings/PrivateRegKey.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

inline void PrintTo(const CRegRecord& r, std::ostream* os)
{
    *os << "{" << r.m_nRoot << ", \"" << r.m_strSection << "\", \"" << r.m_strName << "\", " << r.m_nValue << ", "
        << ::testing::PrintToString(r.m_strValue) << "}";
}

namespace settingstest {

// The file format written out by hand from its rules, independent of the store's encoder:
// every byte of a record line rotated left by 3 bits, the four special results escaped, the
// record framed by 0xA5 ... 0x5A, the records after "VIPREG".
inline unsigned char rotl3(unsigned char c) { return static_cast<unsigned char>(((c << 3) | (c >> 5)) & 0xFF); }

inline std::string frame(const std::string& line)
{
    std::string out = "\xA5";
    for (unsigned char plain : line) {
        const unsigned char c = rotl3(plain);
        if (c == 0x00)
            out += "\xF7\x88";
        else if (c == 0x5A)
            out += "\xF7\x52";
        else if (c == 0xA5)
            out += "\xF7\x25";
        else if (c == 0xF7)
            out += "\xF7\xF7";
        else
            out += static_cast<char>(c);
    }
    out += "\x5A";
    return out;
}

inline std::string fileOf(const std::vector<std::string>& lines)
{
    std::string out = "VIPREG";
    for (const std::string& line : lines)
        out += frame(line);
    return out;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline CRegRecord rec(const std::string& name, std::uint32_t value, const std::string& text,
                      const std::string& section = "Miscl", std::uint32_t root = 2147483651u)
{
    return CRegRecord{root, section, name, value, text};
}

// Whether a message to the operator holds each of the parts (a path, the system's words for
// an error, what happens next).
inline ::testing::AssertionResult Contains(const std::string& text, std::initializer_list<std::string> parts)
{
    for (const std::string& part : parts) {
        if (text.find(part) == std::string::npos)
            return ::testing::AssertionFailure()
                   << ::testing::PrintToString(text) << " lacks " << ::testing::PrintToString(part);
    }
    return ::testing::AssertionSuccess();
}

// Lowers the process's file size limit while it lives: a write that would make a file larger
// fails with EFBIG, as a write on a full disk fails, whoever runs the test.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(std::size_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        m_bSet = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_TRUE(m_bSet);
    }
    ~FileSizeLimit()
    {
        if (m_bSet)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_old
    {};
    bool m_bSet = false;
    void (*m_oldHandler)(int) = SIG_DFL;
};

// File modes bind root only when it gives up its file-system identity: while this lives, a test
// run as root opens files as "nobody" (which drops root's override of modes), so a folder or
// file without write permission refuses writes as it does for an operator. An ordinary user's
// files already obey their modes.
class AsOrdinaryUser
{
public:
    static constexpr unsigned kNobody = 65534;
    AsOrdinaryUser()
    {
        if (::geteuid() != 0)
            return;
        ::setfsgid(kNobody);
        ::setfsuid(kNobody);
        m_bActive = true;
        EXPECT_EQ(::setfsuid(static_cast<uid_t>(-1)), static_cast<int>(kNobody))
            << "cannot take another file-system identity";
    }
    ~AsOrdinaryUser()
    {
        if (m_bActive) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    bool m_bActive = false;
};

// A fresh temporary working directory and an empty settings store, without a console: the
// store's own tests build on Qt Core alone (console tests take ConsoleTest, which does the same
// and more).
class StoreDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    }
    void TearDown() override
    {
        g_PrivateRegKey.LoadFromBytes({});
        QDir::setCurrent(m_oldCwd);
    }

    QTemporaryDir m_dir;
    QString m_oldCwd;
};

// The settings store in a temporary working directory, the one that holds its "Tavrel.VIP";
// Base is StoreDirTest for the store alone, ConsoleTest where a console runs there too.
template <class Base> class SettingsDir : public Base
{
protected:
    void TearDown() override
    {
        // A test may have taken write permission from the folder; it must still go.
        QFile::setPermissions(this->m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Base::TearDown();
    }

    std::string pathOf(const char* name) const { return this->m_dir.filePath(QString::fromLatin1(name)).toStdString(); }
    std::string vip() const { return pathOf("Tavrel.VIP"); }
    // The files a save writes before it renames them into place ("Tavrel.VIP.tmp.XXXXXX", and
    // "Tavrel.VIP.bak.tmp.XXXXXX" for the copy of a foreign file): none are left once it ends.
    QStringList temporaries() const
    {
        return QDir(this->m_dir.path())
            .entryList({QStringLiteral("*.tmp.*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    // What a console started next in this directory would find.
    static std::vector<CRegRecord> recordsAfterRestart()
    {
        CPrivateRegKey next;
        next.Load();
        EXPECT_EQ(next.loadError(), "");
        return next.records();
    }
};
using SettingsDirTest = SettingsDir<StoreDirTest>;

} // namespace settingstest
