#pragma once
#include <array>
#include <string>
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

// The time of day on the sign of the console without a window, which has no Time of Day boxes:
// 0 none, 1 in 12-hour form, 2 in 24-hour form. Stored only once set (tavrel-settings), so a
// file that holds it stays readable by consoles that do not know it. The window's boxes are the
// operator's, off at every start as they have always been: the window neither reads nor writes it.
inline constexpr const char* kKeyTimeOfDay = "TimeOfDay";

// The operator panel (the console's web face). Like AutoReconnect they are stored only once
// set, so a file that holds them stays readable by consoles that know none of them. The panel
// serves only when PanelListen and PanelPasswordHash are both set.
inline constexpr const char* kKeyPanelListen = "PanelListen";
inline constexpr const char* kKeyPanelPasswordHash = "PanelPasswordHash";
inline constexpr const char* kKeyPanelCert = "PanelCert";
inline constexpr const char* kKeyPanelKey = "PanelKey";
inline constexpr const char* kKeyPanelPlainHttp = "PanelPlainHttp";
inline constexpr const char* kKeyPanelSessionIdle = "PanelSessionIdle";

// A panel session ends after this many seconds without a request (12 hours, a race day).
inline constexpr int kPanelSessionIdleMax = 12 * 60 * 60;

enum class SettingType { Int, String };

// What a text key holds, and so which texts the console can use.
enum class TextKind {
    IPv4Address,   // a dotted IPv4 address, or empty
    ListenAddress, // "ADDR:PORT" (IPv4, or IPv6 in brackets) with a port 1 to 65535, or empty
    FilePath,      // a file name, or empty
    PasswordHash,  // set only by `tavrel-settings set-panel-password`; empty removes it
};

// Largest number of position rows. The sign addresses rows with "#P,%i" and the grid's
// position column is sized for two digits; 99 rows is far beyond any real board. The Setup
// dialog holds a larger entry to this bound on OK, and the grid is built for no more rows
// even when a hand-edited settings file holds a larger "TotalPos".
inline constexpr int kMaxTotalPos = 99;

// Fastest data rate the settings tool stores for the sign port: the top of the kernel's rate
// table (B4000000). The port dialog offers 1200 to 115200; the console opens any rate above 0
// that the device takes, one without a termios constant by number.
inline constexpr int kMaxBaud = 4000000;

struct SettingKey
{
    const char* name;
    SettingType type;
    int intDefault;          // for an int key
    const char* textDefault; // for a string key
    // The values of an int key the console can use: what its controls can store and what the
    // routines that read it act on. tavrel-settings refuses a number outside them. A string key
    // (IPAddress) holds a dotted IPv4 address or nothing (SettingTextFits).
    int minimum;
    int maximum;
    const char* meaning;                   // what the key is for, as `tavrel-settings list` shows it
    TextKind text = TextKind::IPv4Address; // for a string key
};

// In the order start-up reads them, which is the order a new settings file lists them in. The
// defaults are those of the start-up reads; every other read of a key goes through this table
// too (ReadSetting(kKeyX), Settings.h), so a key has its default in this one place. Start-up
// stores each key before any other routine can read it, and records are never removed, so
// after start-up a read finds the stored value.
//
// A new key: its kKey constant and a row here (the array grows by one), with its range and its
// meaning; the console then reads it with ReadSetting(kKeyX), and the settings tool lists it.
inline constexpr std::array<SettingKey, 19> kSettingKeys{{
    {kKeyComPort, SettingType::Int, 0, "", 0, 255,
     "serial port n (COMn) of the sign; 0 means none chosen (the port dialog lists 1 to 255)"},
    {kKeyBaud, SettingType::Int, 9600, "", 1, kMaxBaud, "data rate of the sign port in bits per second"},
    {kKeyIPPort, SettingType::Int, 0, "", 0, 65535, "TCP port of the timing feed; 0 means none configured"},
    {kKeyIPAddress, SettingType::String, 0, "", 0, 0, "IPv4 address of the timing feed; empty means none configured"},
    {kKeyAutomatic, SettingType::Int, 0, "", 0, 1, "1: follow the timing feed from start-up"},
    {kKeyRMonCountdownLaps, SettingType::Int, 0, "", 0, 1, "1: show laps to go instead of laps completed"},
    {kKeyUseJPkt, SettingType::Int, 0, "", 0, 1, "mirrors the hidden \"Use $J for Laps\" box; nothing else reads it"},
    {kKeyShowQualify, SettingType::Int, 0, "", 0, 1, "1: show the qualifying order"},
    {kKeyShowEachLaptime, SettingType::Int, 0, "", 0, 1, "1: show each lap time"},
    {kKeyDisplayMode, SettingType::Int, 0, "", 0, 4,
     "display mode of the sign: 0 Off, 1 Laps, 2 Time, 3 Both, 4 Time Attack"},
    {kKeyDaktronicsOut, SettingType::Int, 0, "", 0, 1, "1: sign output in record form ($SR and $F records)"},
    {kKeyTotalDigits, SettingType::Int, 3, "", 1, 3, "number of laps digits on the sign"},
    {kKeyShowLapZero, SettingType::Int, 0, "", 0, 1, "1: send a lap count of zero instead of nothing"},
    {kKeyFSAutoFlagOff, SettingType::Int, 0, "", 0, 1, "1: no automatic flags from the feed"},
    {kKeyEnableFS, SettingType::Int, 0, "", 0, 1, "1: a flag sign is attached (also enables the DQ controls)"},
    {kKeyUseSR, SettingType::Int, 0, "", 0, 1, "mirrors the hidden \"Use $SR\" box; nothing else reads it"},
    {kKeyUseSP, SettingType::Int, 0, "", 0, 1, "mirrors the hidden \"Use $SP\" box; nothing else reads it"},
    {kKeyBrightness, SettingType::Int, 5, "", 1, 10, "brightness level of the sign"},
    {kKeyTotalPos, SettingType::Int, 5, "", 0, kMaxTotalPos, "number of position rows"},
}};

// Keys the console stores only once the operator has set them, after the table's keys: start-up
// does not read them, so a first run writes the table's keys alone, and a file without one reads
// as its default. Read with ReadOptionalSetting (Settings.h).
inline constexpr std::array<SettingKey, 8> kOptionalSettingKeys{{
    {kKeyAutoReconnect, SettingType::Int, 0, "", 0, 1,
     "1: reconnect a lost timing feed by itself (stored once set in the dialog)"},
    {kKeyPanelListen, SettingType::String, 0, "", 0, 0,
     "address and port the operator panel serves on; empty means no panel", TextKind::ListenAddress},
    {kKeyPanelPasswordHash, SettingType::String, 0, "", 0, 0,
     "salted hash of the panel's password (never the password); the panel serves only with one",
     TextKind::PasswordHash},
    {kKeyPanelCert, SettingType::String, 0, "", 0, 0,
     "PEM certificate file of the panel; with PanelKey the panel serves HTTPS", TextKind::FilePath},
    {kKeyPanelKey, SettingType::String, 0, "", 0, 0, "PEM private key file of PanelCert", TextKind::FilePath},
    {kKeyPanelPlainHttp, SettingType::Int, 0, "", 0, 1,
     "1: serve the panel over plain HTTP on an address off this machine (passwords cross the network "
     "unencrypted)"},
    {kKeyPanelSessionIdle, SettingType::Int, kPanelSessionIdleMax, "", 1, kPanelSessionIdleMax,
     "seconds without a request after which a panel login ends"},
    {kKeyTimeOfDay, SettingType::Int, 0, "", 0, 2,
     "time of day on the sign of the unattended console (tavrel --headless): 0 none, 1 12-hour, 2 24-hour"},
}};
inline constexpr const SettingKey& kAutoReconnectKey = kOptionalSettingKeys[0];
inline constexpr const SettingKey& kTimeOfDayKey = kOptionalSettingKeys[7];

// The table entry of a key, or nullptr for a name the console does not keep.
const SettingKey* FindSettingKey(std::string_view name);
// The entry of a key stored only once set (kOptionalSettingKeys), or nullptr.
const SettingKey* FindOptionalSettingKey(std::string_view name);

// Whether the console can use the value: a number within an int key's range; for a text key
// what its TextKind allows: for IPAddress a dotted IPv4 address (four decimal numbers 0 to 255,
// as the feed connection reads it) or an empty text (no feed configured).
bool SettingValueFits(const SettingKey& key, int value);
bool SettingTextFits(const SettingKey& key, std::string_view text);
// The values a key takes, for a person: "1 to 10", "0 or 1", "a dotted IPv4 address (four
// numbers 0 to 255, such as 192.168.1.20) or empty".
std::string SettingRangeText(const SettingKey& key);

// Reads a listen address "ADDR:PORT": a dotted IPv4 address or an IPv6 address in brackets
// ("[::1]:8443"), and a port from lowestPort to 65535 (a stored setting takes 1 and up). host
// becomes the address without brackets. False for anything else (a host name, no port).
bool ParseListenAddress(std::string_view text, std::string& host, int& port, int lowestPort = 1);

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
