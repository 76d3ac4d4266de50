/*
 * Words the warning about two consoles sharing one folder separately from showing it, so the text
 * can be had without a message box.
 */
#include "app/ConsoleFolder.h"
#include "platform/Hooks.h"

#include <QDir>

QByteArray FolderInUseText(const QString& folder)
{
    return QStringLiteral(
               "Another Tavrel console is already running in this folder:\n%1\n\n"
               "Each console writes its settings to Tavrel.VIP when it closes, so the "
               "settings of the console closed first will be overwritten by the other.")
        .arg(QDir::toNativeSeparators(folder))
        .toLocal8Bit();
}

void WarnIfFolderInUse(CConsoleLock::Result lockResult)
{
    // Only OtherConsole warns; every other lock result passes silently.
    if (lockResult == CConsoleLock::Result::OtherConsole)
        TvMessageBox(nullptr, FolderInUseText(QDir::currentPath()));
}
