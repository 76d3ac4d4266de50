#pragma once
#include "settings/ConsoleLock.h"

#include <QByteArray>
#include <QString>

// The working folder of a console: where its settings file lives and where COMn links are
// looked for first.

// The warning a console gives when another console already runs in its folder.
QByteArray FolderInUseText(const QString& folder);

// Shows that warning for the working folder when the lock found another console there.
void WarnIfFolderInUse(CConsoleLock::Result lockResult);
