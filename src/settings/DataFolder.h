#pragma once
#include <QCommandLineOption>
#include <string>

class QCommandLineParser;

// The folder a console works in, as its command line names it; the console with a window and
// the one without read the same two options the same way. Its settings file (Tavrel.VIP) lives
// there, and a COMn link there is serial port n.
//   --data-dir DIR   DIR;
//   --user-data      $XDG_DATA_HOME/tavrel, or ~/.local/share/tavrel when XDG_DATA_HOME is
//                    unset (the desktop menu entry starts the console this way);
// the last of the two given counts; with neither, the working folder.
struct DataFolderOptions
{
    QCommandLineOption dataDir{QStringLiteral("data-dir"), QStringLiteral("Work in DIR."), QStringLiteral("DIR")};
    QCommandLineOption userData{QStringLiteral("user-data"), QStringLiteral("Work in $XDG_DATA_HOME/tavrel.")};
};

// What the options name, from a parser that has read them.
struct DataFolder
{
    std::string path;  // empty: the working folder
    std::string error; // why the options name none ("--data-dir needs a folder")
};
DataFolder dataFolderFrom(const QCommandLineParser& parser, const DataFolderOptions& options);

// Makes the folder (and its parents) when missing and moves into it. On failure says why on
// standard error, after "program: ", and returns false.
bool enterDataFolder(const std::string& dir, const char* program);
