/*
 * Passes setting reads and writes to the process-wide store, which works on records in memory.
 * Each access selects a root and section with Open, queries or sets one name, then closes. The
 * functions taking a root and section do this work, and the shorter forms fill in kSettingsRoot
 * and kSection. Plain reads add a missing key to the store, while the optional reads leave it
 * unchanged. Nothing here loads or saves, so a change reaches the file only through the store's
 * Save().
 */
#include "settings/Settings.h"

#include "settings/PrivateRegKey.h"

#include <cstdint>

// The store keeps no lock, and Open/Query/Set carry the selected key from one call to the next:
// every access runs on the console's thread (the connect worker posts its settings writes there,
// and the feed's reader thread touches no setting), so no two interleave.

int ReadSettingInt(unsigned root, const char* section, const char* name, int& out, int def)
{
    CPrivateRegKey& key = g_PrivateRegKey;
    key.Open(root, section);
    std::uint32_t value = 0;
    // A record holds both a number and a text, so a key so far written only as text is found here
    // and reads as 0, not as def.
    if (key.QueryDWORDValue(value, name) == 0) {
        // Undoes the unsigned cast made on storing: -1 is kept as 4294967295 and comes back as -1.
        out = static_cast<int>(value);
    } else {
        key.SetDWORDValue(static_cast<std::uint32_t>(def), name);
        out = def;
    }
    key.Close();
    return 0;
}

int ReadSettingString(unsigned root, const char* section, const char* name, std::string& out, const std::string& def,
                      int* outLen)
{
    CPrivateRegKey& key = g_PrivateRegKey;
    key.Open(root, section);
    std::string value;
    std::size_t length = 0;
    if (key.QueryStringValue(value, name, length) == 0) {
        out = std::move(value);
        if (outLen)
            *outLen = static_cast<int>(length);
    } else {
        key.SetStringValue(def, name);
    }
    key.Close();
    return 0;
}

int ReadSettingString(unsigned root, const char* section, const char* name, QByteArray& out, const QByteArray& def,
                      int* outLen)
{
    // Starts from the caller's bytes because a missing key leaves text untouched; starting empty
    // would wipe out below.
    std::string text = out.toStdString();
    const int rc = ReadSettingString(root, section, name, text, def.toStdString(), outLen);
    out = QByteArray::fromStdString(text);
    return rc;
}

int WriteSettingInt(unsigned root, const char* section, const char* name, int value)
{
    CPrivateRegKey& key = g_PrivateRegKey;
    key.Open(root, section);
    key.SetDWORDValue(static_cast<std::uint32_t>(value), name);
    key.Close();
    return 0;
}

int WriteSettingString(unsigned root, const char* section, const char* name, const std::string& value)
{
    CPrivateRegKey& key = g_PrivateRegKey;
    key.Open(root, section);
    key.SetStringValue(value, name);
    key.Close();
    return 0;
}

int WriteSettingString(unsigned root, const char* section, const char* name, const QByteArray& value)
{
    return WriteSettingString(root, section, name, value.toStdString());
}

int ReadSetting(const char* name, int def)
{
    int value = def;
    ReadSettingInt(kSettingsRoot, kSection, name, value, def);
    return value;
}

QByteArray ReadSettingText(const char* name, const QByteArray& def)
{
    // With def "abc" and no such key, the first call returns an empty text and stores "abc"; the
    // second returns "abc".
    QByteArray text;
    ReadSettingString(kSettingsRoot, kSection, name, text, def, nullptr);
    return text;
}

// The key's type was checked at compile time, so intDefault is the field that applies.
int ReadSetting(IntSettingKey key) { return ReadSetting(key.key().name, key.key().intDefault); }

QByteArray ReadSettingText(TextSettingKey key) { return ReadSettingText(key.key().name, key.key().textDefault); }

void WriteSetting(const char* name, int value) { WriteSettingInt(kSettingsRoot, kSection, name, value); }

void WriteSettingText(const char* name, const QByteArray& value)
{
    WriteSettingString(kSettingsRoot, kSection, name, value);
}

int ReadOptionalSetting(const SettingKey& optional)
{
    CPrivateRegKey& key = g_PrivateRegKey;
    key.Open(kSettingsRoot, kSection);
    std::uint32_t value = 0;
    const bool stored = key.QueryDWORDValue(value, optional.name) == 0;
    key.Close();
    // The stored number is returned as it stands, with no check against the key's minimum and
    // maximum.
    return stored ? static_cast<int>(value) : optional.intDefault;
}

QByteArray ReadOptionalSettingText(const SettingKey& optional)
{
    CPrivateRegKey& key = g_PrivateRegKey;
    key.Open(kSettingsRoot, kSection);
    std::string value;
    std::size_t length = 0;
    const bool stored = key.QueryStringValue(value, optional.name, length) == 0;
    key.Close();
    // Unlike ReadSettingText, a missing key yields its default on the very first read.
    return stored ? QByteArray::fromStdString(value) : QByteArray(optional.textDefault);
}
