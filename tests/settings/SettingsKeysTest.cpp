/*
 * Checks the settings key table together with the store that reads and writes it. The first tests
 * go through the global g_PrivateRegKey: load, read each key with its default, save, then compare
 * the file's text or load it again. Reading a missing key also records its default, which is why a
 * run that only reads still saves a full file. The later tests need no file and check key lookup
 * and the parsing of listen addresses.
 */
#include "SettingsFixture.h"

#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include <cstring>

using namespace settingstest;

namespace {

class KeysTest : public SettingsDirTest
{};

// Reads every key the way start-up does: in table order, each with its default.
void readAllAtStartup()
{
    for (const SettingKey& key : kSettingKeys) {
        // The type picks the reader, since number and text defaults sit in separate fields of the
        // table entry.
        if (key.type == SettingType::Int)
            ReadSetting(key.name, key.intDefault);
        else
            ReadSettingText(key.name, key.textDefault);
    }
}

TEST_F(KeysTest, FirstRunWritesAllNineteenDefaultsInStartupOrder)
{
    g_PrivateRegKey.Load();
    readAllAtStartup();
    g_PrivateRegKey.Save();

    const std::string p = "2147483651,Miscl,";
    // Records follow the order of the reads, so reordering kSettingKeys or changing a default
    // breaks this comparison. A text key such as IPAddress has 0 in the number field and its text
    // after the last comma.
    EXPECT_EQ(readFile(vip()),
              fileOf({
                  p + "ComPort,0,",         p + "Baud,9600,",           p + "IPPort,0,",        p + "IPAddress,0,",
                  p + "Automatic,0,",       p + "RMonCountdownLaps,0,", p + "UseJPkt,0,",       p + "ShowQualify,0,",
                  p + "ShowEachLaptime,0,", p + "DisplayMode,0,",       p + "DaktronicsOut,0,", p + "TotalDigits,3,",
                  p + "ShowLapZero,0,",     p + "FSAutoFlagOff,0,",     p + "EnableFS,0,",      p + "UseSR,0,",
                  p + "UseSP,0,",           p + "Brightness,5,",        p + "TotalPos,5,",
              }));
}

TEST_F(KeysTest, StoredValuesWinOverDefaultsAfterRestart)
{
    g_PrivateRegKey.Load();
    readAllAtStartup();
    WriteSetting(kKeyBrightness, 9);
    WriteSetting(kKeyEnableFS, 1);
    // The last write wins: the stored 0 must come back below even though the read there offers 1
    // as its default.
    WriteSetting(kKeyEnableFS, 0);
    WriteSettingText(kKeyIPAddress, "192.168.1.20");
    g_PrivateRegKey.Save();

    g_PrivateRegKey.Load();
    readAllAtStartup();
    // Reading all keys a second time must find the stored records, not append duplicates.
    EXPECT_EQ(g_PrivateRegKey.records().size(), kSettingKeys.size());
    EXPECT_EQ(ReadSetting(kKeyBrightness, 5), 9);
    EXPECT_EQ(ReadSetting(kKeyEnableFS, 1), 0);
    EXPECT_EQ(ReadSettingText(kKeyIPAddress, ""), "192.168.1.20");
    EXPECT_EQ(ReadSetting(kKeyBaud, 1), 9600);
}

TEST(KeysTable, NamesAreUniqueAndFindable)
{
    for (const SettingKey& key : kSettingKeys) {
        const SettingKey* found = FindSettingKey(key.name);
        ASSERT_NE(found, nullptr) << key.name;
        // Comparing addresses exposes duplicates: a lookup by name returns one entry, so a second
        // entry of the same name would not match itself.
        EXPECT_EQ(found, &key) << key.name << " appears twice";
        // A comma separates the fields of a stored record, so a name must not contain one.
        EXPECT_EQ(std::strchr(key.name, ','), nullptr);
    }
    EXPECT_EQ(FindSettingKey("comport"), nullptr);
    EXPECT_EQ(FindSettingKey("IPAddress")->type, SettingType::String);
}

// The panel's listen address as the settings hold it: a numeric address (IPv6 in brackets) and a
// port; host names, bare IPv6 and ports out of range are refused.
TEST(KeysTable, ListenAddressIsANumericAddressAndAPort)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1:8443", true, "127.0.0.1", 8443},
        {"0.0.0.0:1", true, "0.0.0.0", 1},
        {"192.168.1.10:65535", true, "192.168.1.10", 65535},
        {"[::1]:8443", true, "::1", 8443},
        {"[fe80::1:2]:80", true, "fe80::1:2", 80},
        {"127.0.0.1:0", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:099999", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"127.0.0.1", false, "", 0},
        {":8443", false, "", 0},
        {"8443", false, "", 0},
        {"localhost:8443", false, "", 0},
        {"::1:8443", false, "", 0},
        {"[::1:8443", false, "", 0},
        {"[127.0.0.1]:8443", false, "", 0},
        {"127.1:8443", false, "", 0},
        {"127.0.0.1:+80", false, "", 0},
        {"127.0.0.1:80 ", false, "", 0},
        {" 127.0.0.1:80", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host = "unset";
        int port = -1;
        EXPECT_EQ(ParseListenAddress(c.text, host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
        // The check on the stored setting must agree with the parser, for accepted and refused
        // texts alike.
        EXPECT_EQ(SettingTextFits(*FindOptionalSettingKey(kKeyPanelListen), c.text), c.ok) << c.text;
    }
    // Port 0 (any free port) only where the caller takes it.
    std::string host;
    int port = -1;
    // The last argument lowers the smallest accepted port to 0; without it the same text is
    // refused above.
    EXPECT_TRUE(ParseListenAddress("127.0.0.1:0", host, port, 0));
    EXPECT_EQ(port, 0);
    EXPECT_TRUE(SettingTextFits(*FindOptionalSettingKey(kKeyPanelListen), ""));
}

} // namespace
