/*
 * Turns the parsed command line into a folder path or an error text, then creates and enters that
 * folder. The first step touches no file system; an empty path with an empty error means staying
 * put, and such a path must not go on to the second, where chdir fails on it.
 */
#include "settings/DataFolder.h"

#include <QCommandLineParser>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string userDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over like an unset one, and HOME decides.
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/tavrel";
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.local/share/tavrel";
    return {};
}

} // namespace

DataFolder dataFolderFrom(const QCommandLineParser& parser, const DataFolderOptions& options)
{
    DataFolder folder;
    // --data-dir and --user-data name the folder; the last one given counts.
    const QStringList found = parser.optionNames();
    const auto last = [&](const QString& name) { return found.lastIndexOf(name); };
    // An absent option has index -1, so with neither given -1 > -1 is false and the path stays
    // empty.
    if (last(QStringLiteral("user-data")) > last(QStringLiteral("data-dir"))) {
        folder.path = userDataFolder();
        if (folder.path.empty())
            folder.error = "--user-data needs XDG_DATA_HOME or HOME to be set";
    } else if (parser.isSet(options.dataDir)) {
        folder.path = parser.value(options.dataDir).toLocal8Bit().toStdString();
        if (folder.path.empty())
            folder.error = "--data-dir needs a folder";
    }
    return folder;
}

bool enterDataFolder(const std::string& dir, const char* program)
{
    // Searching from 1 skips a leading slash: "/a/b" makes "/a", then "/a/b" at npos.
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            break; // chdir below says why
        if (slash == std::string::npos)
            break;
    }
    if (::chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot use the folder %s: %s\n", program, dir.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}
