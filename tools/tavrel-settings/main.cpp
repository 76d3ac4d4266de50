// tavrel-settings: reads and writes the console's scrambled settings file "Tavrel.VIP" from a
// shell, for set-up scripts and for operators who want to look inside it.
//
// Reading (list, get) opens the file read-only and creates nothing, so it works on a read-only
// file system and leaves a folder without settings as it was. Writing refuses while a console
// runs in the folder (it holds the folder lock), because that console writes its settings when
// it ends, over whatever was changed meanwhile.
#include "TavrelVersion.h"
#include "panel/PanelPassword.h"
#include "settings/ConsoleLock.h"
#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

const char kUsage[] =
    "usage: tavrel-settings [--dir DIR] [--force] list | get NAME | set NAME NUMBER | set-text NAME TEXT |\n"
    "       set-panel-password\n";

const char kHelp[] =
    "Usage: tavrel-settings [--dir DIR] [--force] COMMAND\n"
    "\n"
    "Reads and writes the Tavrel console's settings file Tavrel.VIP, in the working folder or\n"
    "in DIR.\n"
    "\n"
    "Commands:\n"
    "  list                 Every setting the console keeps, with its value (or its default,\n"
    "                       marked so, when the file does not hold it) and what it means.\n"
    "  get NAME             The value of one setting; its default when the file does not hold it.\n"
    "  set NAME NUMBER      Store a number setting (every setting but IPAddress), within the\n"
    "                       range that `list` gives for it.\n"
    "  set-text NAME TEXT   Store a text setting (IPAddress: a dotted IPv4 address such as\n"
    "                       192.168.1.20, or an empty text for none; PanelListen: ADDR:PORT\n"
    "                       such as 127.0.0.1:8443; PanelCert, PanelKey: file names).\n"
    "  set-panel-password   Read the operator panel's password from standard input (one line;\n"
    "                       at a terminal it is asked twice and not shown) and store only a\n"
    "                       salted hash of it (PanelPasswordHash), never the password; the\n"
    "                       settings file is then made readable by its owner only. An empty\n"
    "                       password is refused. `set-text PanelPasswordHash \"\"` removes it.\n"
    "\n"
    "Options:\n"
    "  --dir DIR    Work on DIR/Tavrel.VIP instead of ./Tavrel.VIP.\n"
    "  --force      Write even though a console is running in that folder. That console\n"
    "               writes its own settings when it closes, over the change.\n"
    "  -h, --help   Print this help and exit.\n"
    "  -v, --version  Print the version and exit.\n"
    "\n"
    "Reading never creates or changes a file; a missing file reads as all defaults.\n"
    "\n"
    "A value the console cannot use (outside the setting's range, or an address that is not a\n"
    "dotted IPv4 address) is refused; --force does not change that.\n"
    "\n"
    "Exit status: 0 done; 1 the file could not be read or written; 2 a wrong command, an unknown\n"
    "setting, a value of the wrong kind or outside its range, or a console running in the folder.\n";

// A key of the table or one stored only once set, or nullptr.
const SettingKey* findKey(std::string_view name)
{
    if (const SettingKey* key = FindSettingKey(name))
        return key;
    return FindOptionalSettingKey(name);
}

int refuse(const std::string& text)
{
    std::fprintf(stderr, "tavrel-settings: %s\n", text.c_str());
    return 2;
}

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// The key, or a refusal naming the keys there are.
const SettingKey* knownKey(const char* name, int& status)
{
    if (const SettingKey* key = findKey(name))
        return key;
    std::string known;
    for (const SettingKey& key : kSettingKeys)
        known += std::string(known.empty() ? "" : ", ") + key.name;
    for (const SettingKey& key : kOptionalSettingKeys)
        known += std::string(", ") + key.name;
    status = refuse(std::string("no setting is called \"") + name + "\" (the settings are " + known + ")");
    return nullptr;
}

// Reads Tavrel.VIP into the store without creating, copying or writing anything, so a shell
// reader works on a read-only medium and never leaves a file behind. The store's read-only load
// keeps the console's bounds (a huge or damaged file cannot exhaust memory). A missing file is
// an empty store. False (message printed) when the file cannot be read.
bool loadForReading()
{
    struct stat st
    {};
    if (::stat(CPrivateRegKey::kFileName, &st) != 0 && errno == ENOENT) {
        g_PrivateRegKey.LoadFromBytes({});
        return true;
    }
    g_PrivateRegKey.Load(CPrivateRegKey::LoadMode::ReadOnly);
    if (!g_PrivateRegKey.loadError().empty()) {
        std::fprintf(stderr, "tavrel-settings: %s: %s\n", CPrivateRegKey::kFileName,
                     g_PrivateRegKey.loadError().c_str());
        return false;
    }
    if (!g_PrivateRegKey.loadNotice().empty())
        std::fprintf(stderr, "tavrel-settings: %s\n", g_PrivateRegKey.loadNotice().c_str());
    return true;
}

// The value as `get` prints it: the text of a text key, the number of a number key (stored
// as unsigned, shown as the console reads it); the default when the file does not hold it.
std::string valueOf(const SettingKey& key, bool& stored)
{
    g_PrivateRegKey.Open(kSettingsRoot, kSection);
    std::uint32_t n = 0;
    std::string text;
    std::size_t len = 0;
    stored = g_PrivateRegKey.QueryDWORDValue(n, key.name) == 0;
    if (key.type == SettingType::String) {
        if (!stored)
            return key.textDefault;
        g_PrivateRegKey.QueryStringValue(text, key.name, len);
        return text;
    }
    return std::to_string(stored ? int(n) : key.intDefault);
}

int list()
{
    std::vector<SettingKey> keys(kSettingKeys.begin(), kSettingKeys.end());
    keys.insert(keys.end(), kOptionalSettingKeys.begin(), kOptionalSettingKeys.end());
    std::size_t nameWidth = 0;
    for (const SettingKey& key : keys)
        nameWidth = std::max(nameWidth, std::strlen(key.name));
    for (const SettingKey& key : keys) {
        bool stored = false;
        std::string value = valueOf(key, stored);
        // The hash is no secret a guess can skip, but it is what a guessing run starts from:
        // a listing (pasted into a message, read over a shoulder) does not show it.
        if (key.type == SettingType::String && key.text == TextKind::PasswordHash && !value.empty())
            value = "(set)";
        else if (key.type == SettingType::String)
            value = "\"" + value + "\"";
        if (!stored)
            value += " (default)";
        std::printf("%-*s  %-16s  %s; takes %s\n", int(nameWidth), key.name, value.c_str(), key.meaning,
                    SettingRangeText(key).c_str());
    }
    // Records the console does not read (another program's, or a damaged file's) show as well.
    for (const CRegRecord& r : g_PrivateRegKey.records()) {
        if (r.m_nRoot == kSettingsRoot && r.m_strSection == kSection && findKey(r.m_strName))
            continue;
        std::printf("%s,%s,%s  %d \"%s\"  not a setting of the console\n", std::to_string(r.m_nRoot).c_str(),
                    r.m_strSection.c_str(), r.m_strName.c_str(), int(r.m_nValue), r.m_strValue.c_str());
    }
    return 0;
}

// A whole decimal number in the range of the console's int settings.
bool parseNumber(const char* text, int& out)
{
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    out = int(v);
    return true;
}

// Loads with the console's own loader (it creates the file when missing and keeps a copy of a
// foreign one), applies the change and saves; the file is read back so that a save that could
// not be written is reported instead of passing silently. All of it under the store's save
// lock: another save between the load and this one would be lost by it, and another between
// this save and the read-back would read as a failed write.
int writeSetting(const SettingKey& key, const char* value)
{
    const CPrivateRegKey::UpdateLock lock(g_PrivateRegKey);
    g_PrivateRegKey.Load();
    if (!g_PrivateRegKey.loadError().empty()) {
        std::fprintf(stderr, "tavrel-settings: %s: %s\n", CPrivateRegKey::kFileName,
                     g_PrivateRegKey.loadError().c_str());
        return 1;
    }
    // A file the store will not write back (read-only, foreign without a copy, far too large).
    if (!g_PrivateRegKey.loadNotice().empty())
        std::fprintf(stderr, "tavrel-settings: %s\n", g_PrivateRegKey.loadNotice().c_str());
    if (key.type == SettingType::Int) {
        int n = 0;
        parseNumber(value, n);
        WriteSettingInt(kSettingsRoot, kSection, key.name, n);
    } else {
        WriteSettingString(kSettingsRoot, kSection, key.name, std::string(value));
    }
    if (!g_PrivateRegKey.Save()) {
        if (!g_PrivateRegKey.saveError().empty())
            std::fprintf(stderr, "tavrel-settings: %s\n", g_PrivateRegKey.saveError().c_str());
        return 1;
    }
    const std::string expected = g_PrivateRegKey.SaveToBytes();
    std::string onDisk;
    if (FILE* f = std::fopen(CPrivateRegKey::kFileName, "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            onDisk.append(buf, n);
        std::fclose(f);
    }
    if (onDisk != expected) {
        std::fprintf(stderr, "tavrel-settings: %s could not be written\n", CPrivateRegKey::kFileName);
        return 1;
    }
    return 0;
}

// The terminal's settings while a password is typed without echo, to put back on every way out
// (Ctrl+C included).
termios g_savedTerminal{};
bool g_echoOff = false;

void restoreTerminal()
{
    if (g_echoOff)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    g_echoOff = false;
}

extern "C" void interrupted(int sig)
{
    restoreTerminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Longer than any password a person types; the bound keeps a stray file on standard input from
// becoming the password.
constexpr std::size_t kMaxPassword = 1024;

// One line from standard input without its line end. False at end of input with nothing read
// or for a line over kMaxPassword.
bool readLine(std::string& line)
{
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
        any = true;
        if (line.size() > kMaxPassword)
            continue;
        line.push_back(char(c));
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return (any || c == '\n') && line.size() <= kMaxPassword;
}

// Prompts on standard error with the echo off.
bool askPassword(const char* prompt, std::string& line)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    if (::tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0) {
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        g_echoOff = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    const bool ok = readLine(line);
    restoreTerminal();
    return ok;
}

// set-panel-password: the password from standard input (at a terminal, typed twice unseen),
// stored as PanelPassword::hash makes it.
int setPanelPassword(bool force)
{
    // Refused before anything is typed.
    if (!force && CConsoleLock::IsHeld())
        return refuse(
            "a Tavrel console is running in this folder and will write its own settings when it "
            "closes, over this change; close it first, or add --force");
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    std::string password;
    if (terminal) {
        ::signal(SIGINT, interrupted);
        ::signal(SIGTERM, interrupted);
        std::string again;
        if (!askPassword("Panel password: ", password) || !askPassword("Again: ", again))
            return refuse("no password read");
        if (again != password)
            return refuse("the two passwords differ; nothing was stored");
    } else if (!readLine(password)) {
        return refuse("no password on standard input (one line of at most " + std::to_string(kMaxPassword) + " bytes)");
    }
    if (password.empty())
        return refuse("an empty password is refused; nothing was stored");
    if (password.size() < 8)
        std::fputs("tavrel-settings: warning: a password of fewer than 8 characters is easily guessed\n", stderr);
    const QString hash = PanelPassword::hash(QByteArray::fromStdString(password));
    std::fill(password.begin(), password.end(), '\0');
    const int status = writeSetting(*FindOptionalSettingKey(kKeyPanelPasswordHash), hash.toStdString().c_str());
    if (status != 0)
        return status;
    // The file keeps its mode from one save to the next: others on this machine no longer read
    // the hash in it.
    struct stat st
    {};
    if (::stat(CPrivateRegKey::kFileName, &st) == 0 && (st.st_mode & 077) != 0 &&
        ::chmod(CPrivateRegKey::kFileName, st.st_mode & 07700) != 0)
        std::fprintf(stderr, "tavrel-settings: warning: %s stays readable by others: %s\n", CPrivateRegKey::kFileName,
                     std::strerror(errno));
    if (terminal)
        std::fputs("tavrel-settings: the panel password is stored (as a salted hash)\n", stderr);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int i = 1;
    bool force = false;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string_view opt = argv[i];
        if (opt == "-h" || opt == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (opt == "-v" || opt == "--version") {
            std::printf("tavrel-settings %s\n", TAVREL_VERSION);
            return 0;
        }
        if (opt == "--force") {
            force = true;
        } else if (opt == "--dir" && i + 1 < argc) {
            if (chdir(argv[++i]) != 0) {
                std::fprintf(stderr, "tavrel-settings: %s: %s\n", argv[i], std::strerror(errno));
                return 1;
            }
        } else {
            std::fprintf(stderr, "tavrel-settings: unknown option %s\n", argv[i]);
            return usage();
        }
    }
    if (i >= argc)
        return usage();
    const std::string cmd = argv[i++];
    const int args = argc - i;

    if (cmd == "list" && args == 0)
        return loadForReading() ? list() : 1;
    if (cmd == "set-panel-password" && args == 0)
        return setPanelPassword(force);

    int status = 0;
    if (cmd == "get" && args == 1) {
        const SettingKey* key = knownKey(argv[i], status);
        if (!key)
            return status;
        if (!loadForReading())
            return 1;
        bool stored = false;
        std::printf("%s\n", valueOf(*key, stored).c_str());
        return 0;
    }

    if ((cmd == "set" || cmd == "set-text") && args == 2) {
        const SettingKey* key = knownKey(argv[i], status);
        if (!key)
            return status;
        const char* value = argv[i + 1];
        int n = 0;
        if (key->type == SettingType::String && cmd == "set")
            return refuse(std::string(key->name) + " holds text: use set-text " + key->name + " TEXT");
        if (key->type == SettingType::Int && !parseNumber(value, n))
            return refuse(std::string(key->name) + " holds a whole number, not \"" + value + "\"");
        if (key->type == SettingType::Int && cmd == "set-text")
            return refuse(std::string(key->name) + " holds a number: use set " + key->name + " NUMBER");
        // A value the console cannot use is refused, --force or not: a port of 70000 or a
        // brightness of 99 would only turn up later as a console that fails or misbehaves.
        const bool fits = key->type == SettingType::Int ? SettingValueFits(*key, n) : SettingTextFits(*key, value);
        if (!fits)
            return refuse(std::string(key->name) + " must be " + SettingRangeText(*key) + " (" + key->meaning +
                          "), not \"" + value + "\"");
        if (!force && CConsoleLock::IsHeld())
            return refuse(
                "a Tavrel console is running in this folder and will write its own settings when it "
                "closes, over this change; close it first, or add --force");
        return writeSetting(*key, value);
    }
    return usage();
}
