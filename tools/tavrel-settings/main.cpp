// tavrel-settings: reads and writes the console's scrambled settings file "Tavrel.VIP" from a
// shell, for set-up scripts and for operators who want to look inside it.
//
//   tavrel-settings [--dir DIR] list
//   tavrel-settings [--dir DIR] get NAME
//   tavrel-settings [--dir DIR] set NAME NUMBER
//   tavrel-settings [--dir DIR] set-text NAME TEXT
//
// Do not run it on a directory where the console is running: the console writes its settings
// when it ends, over whatever was changed meanwhile.
#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
int usage()
{
    std::fprintf(stderr, "usage: tavrel-settings [--dir DIR] list | get NAME | set NAME NUMBER | set-text NAME TEXT\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--dir") == 0) {
        if (chdir(argv[i + 1]) != 0) {
            std::fprintf(stderr, "tavrel-settings: %s: %s\n", argv[i + 1], std::strerror(errno));
            return 1;
        }
        i += 2;
    }
    if (i >= argc)
        return usage();
    const std::string cmd = argv[i++];
    g_PrivateRegKey.Load();
    if (!g_PrivateRegKey.loadError().empty()) {
        std::fprintf(stderr, "tavrel-settings: %s\n", g_PrivateRegKey.loadError().c_str());
        return 1;
    }
    // A file the store will not write back (read-only, foreign without a copy, far too large).
    if (!g_PrivateRegKey.loadNotice().empty())
        std::fprintf(stderr, "tavrel-settings: %s\n", g_PrivateRegKey.loadNotice().c_str());
    const auto save = [] {
        if (g_PrivateRegKey.Save())
            return 0;
        if (!g_PrivateRegKey.saveError().empty())
            std::fprintf(stderr, "tavrel-settings: %s\n", g_PrivateRegKey.saveError().c_str());
        return 1;
    };
    if (cmd == "list" && i == argc) {
        for (const CRegRecord& r : g_PrivateRegKey.records())
            std::printf("%s\t%d\t%s\n", r.m_strName.c_str(), int(r.m_nValue), r.m_strValue.c_str());
        return 0;
    }
    if (cmd == "get" && i + 1 == argc) {
        g_PrivateRegKey.Open(kSettingsRoot, kSection);
        std::uint32_t n = 0;
        std::string text;
        std::size_t len = 0;
        if (g_PrivateRegKey.QueryDWORDValue(n, argv[i]) != 0)
            return 1; // not stored
        g_PrivateRegKey.QueryStringValue(text, argv[i], len);
        if (!text.empty())
            std::printf("%s\n", text.c_str());
        else
            std::printf("%d\n", int(n));
        return 0;
    }
    if (cmd == "set" && i + 2 == argc) {
        char* end = nullptr;
        const long v = std::strtol(argv[i + 1], &end, 10);
        if (!*argv[i + 1] || *end)
            return usage();
        WriteSettingInt(kSettingsRoot, kSection, argv[i], int(v));
        return save();
    }
    if (cmd == "set-text" && i + 2 == argc) {
        WriteSettingString(kSettingsRoot, kSection, argv[i], std::string(argv[i + 1]));
        return save();
    }
    return usage();
}
