#pragma once
#include <array>
#include <string_view>

// Every setting the console keeps, all under kSettingsRoot and kSection (Settings.h).

inline constexpr const char* kKeyComPort = "ComPort";
inline constexpr const char* kKeyBaud = "Baud";
inline constexpr const char* kKeyIPPort = "IPPort";
inline constexpr const char* kKeyIPAddress = "IPAddress";
inline constexpr const char* kKeyAutomatic = "Automatic";
inline constexpr const char* kKeyRMonCountdownLaps = "RMonCountdownLaps";
inline constexpr const char* kKeyUseJPkt = "UseJPkt";
inline constexpr const char* kKeyShowQualify = "ShowQualify";
inline constexpr const char* kKeyShowEachLaptime = "ShowEachLaptime";
inline constexpr const char* kKeyDisplayMode = "DisplayMode";
inline constexpr const char* kKeyDaktronicsOut = "DaktronicsOut";
inline constexpr const char* kKeyTotalDigits = "TotalDigits";
inline constexpr const char* kKeyShowLapZero = "ShowLapZero";
inline constexpr const char* kKeyFSAutoFlagOff = "FSAutoFlagOff";
inline constexpr const char* kKeyEnableFS = "EnableFS";
inline constexpr const char* kKeyUseSR = "UseSR";
inline constexpr const char* kKeyUseSP = "UseSP";
inline constexpr const char* kKeyBrightness = "Brightness";
inline constexpr const char* kKeyTotalPos = "TotalPos";

// The Network Connection dialog's "Reconnect automatically" option. It is no key of the table
// below: start-up does not read it, so a first run still writes exactly the keys of the table,
// and a file without it reads as 0 (off). It is stored once the operator has set it in the
// dialog; once in the file it stays there. Readers look keys up by name, so it disturbs none.
inline constexpr const char* kKeyAutoReconnect = "AutoReconnect";

enum class SettingType { Int, String };

struct SettingKey
{
    const char* name;
    SettingType type;
    int intDefault;          // for an int key
    const char* textDefault; // for a string key
};

// In the order start-up reads them, which is the order a new settings file lists them in. The
// defaults are those of the start-up reads; every other read of a key goes through this table
// too (ReadSetting(kKeyX), Settings.h), so a key has its default in this one place. Start-up
// stores each key before any other routine can read it, and records are never removed, so
// after start-up a read finds the stored value.
//
// A new key: its kKey constant, a row here (the array grows by one) and its line in the
// settings tool's list; the console then reads it with ReadSetting(kKeyX).
inline constexpr std::array<SettingKey, 19> kSettingKeys{{
    {kKeyComPort, SettingType::Int, 0, ""},         {kKeyBaud, SettingType::Int, 9600, ""},
    {kKeyIPPort, SettingType::Int, 0, ""},          {kKeyIPAddress, SettingType::String, 0, ""},
    {kKeyAutomatic, SettingType::Int, 0, ""},       {kKeyRMonCountdownLaps, SettingType::Int, 0, ""},
    {kKeyUseJPkt, SettingType::Int, 0, ""},         {kKeyShowQualify, SettingType::Int, 0, ""},
    {kKeyShowEachLaptime, SettingType::Int, 0, ""}, {kKeyDisplayMode, SettingType::Int, 0, ""},
    {kKeyDaktronicsOut, SettingType::Int, 0, ""},   {kKeyTotalDigits, SettingType::Int, 3, ""},
    {kKeyShowLapZero, SettingType::Int, 0, ""},     {kKeyFSAutoFlagOff, SettingType::Int, 0, ""},
    {kKeyEnableFS, SettingType::Int, 0, ""},        {kKeyUseSR, SettingType::Int, 0, ""},
    {kKeyUseSP, SettingType::Int, 0, ""},           {kKeyBrightness, SettingType::Int, 5, ""},
    {kKeyTotalPos, SettingType::Int, 5, ""},
}};

// Keys the console stores only once the operator has set them, after the table's keys: start-up
// does not read them, so a first run writes the table's keys alone, and a file without one reads
// as its default. Read with ReadOptionalSetting (Settings.h).
inline constexpr std::array<SettingKey, 1> kOptionalSettingKeys{{
    {kKeyAutoReconnect, SettingType::Int, 0, ""},
}};
inline constexpr const SettingKey& kAutoReconnectKey = kOptionalSettingKeys[0];

// The table entry of a key, or nullptr for a name the console does not keep.
const SettingKey* FindSettingKey(std::string_view name);

// A key of the table, found when the program is compiled: a name the table does not hold, or
// one whose value is of the other type, does not compile.
template <SettingType Type> class TableKey
{
public:
    consteval TableKey(const char* name) : m_key(find(name)) {} // NOLINT(google-explicit-constructor)

    const SettingKey& key() const { return *m_key; }

private:
    static consteval const SettingKey* find(const char* name)
    {
        for (const SettingKey& key : kSettingKeys) {
            if (std::string_view(name) == key.name) {
                if (key.type != Type)
                    throw "the key holds the other type of value";
                return &key;
            }
        }
        throw "the name is not a key of kSettingKeys";
    }

    const SettingKey* m_key;
};
using IntSettingKey = TableKey<SettingType::Int>;
using TextSettingKey = TableKey<SettingType::String>;
