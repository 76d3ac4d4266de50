#pragma once
#include "settings/PrivateRegKey.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const CRegRecord& r, std::ostream* os)
{
    *os << "{" << r.m_nRoot << ", \"" << r.m_strSection << "\", \"" << r.m_strName << "\", " << r.m_nValue << ", "
        << ::testing::PrintToString(r.m_strValue) << "}";
}

namespace settingstest {

// The file format written out by hand from its rules, independent of the store's encoder:
// every byte of a record line rotated left by 3 bits, the four special results escaped, the
// record framed by 0xA5 ... 0x5A, the records after "VIPREG".
inline unsigned char rotl3(unsigned char c)
{
    return static_cast<unsigned char>(((c << 3) | (c >> 5)) & 0xFF);
}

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

// Runs each test in a fresh temporary working directory, as the console runs in the directory
// that holds its "Tavrel.VIP".
class SettingsDirTest : public ::testing::Test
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

    std::string pathOf(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toStdString(); }
    std::string vip() const { return pathOf("Tavrel.VIP"); }

    // What a console started next in this directory would find.
    static std::vector<CRegRecord> recordsAfterRestart()
    {
        CPrivateRegKey next;
        next.Load();
        EXPECT_EQ(next.loadError(), "");
        return next.records();
    }

    QTemporaryDir m_dir;
    QString m_oldCwd;
};

} // namespace settingstest
