#include "app/TavrelApp.h"
#include "settings/PrivateRegKey.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {
// The settings store loads "Tavrel.VIP" when the process starts; main() writes it back once the
// console has closed, while a box can still say that the save failed.
struct SettingsLifetime {
    SettingsLifetime() { g_PrivateRegKey.Load(); }
};

bool haveDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}
} // namespace

int main(int argc, char** argv)
{
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "tavrel: no display (DISPLAY and WAYLAND_DISPLAY are unset).\n"
                     "tavrel: start it from a desktop session, or with scripts/run.sh, which runs it on a "
                     "virtual display.\n");
        return 2;
    }
    static SettingsLifetime settings;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrel"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.16"));
    QApplication::setDesktopFileName(QStringLiteral("tavrel"));
    CTavrelApp theApp;
    theApp.InitInstance();
    SaveSettingsAtExit();
    return 0;
}
