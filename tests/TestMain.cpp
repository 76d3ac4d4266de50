#include "io/SerialPort.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every test binary runs one QApplication on the offscreen platform, so widgets, timers and
// event loops behave as in the console.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
#ifdef TAVREL_SOURCE_SHARED
    // Recorded feeds live in ../shared beside the source tree; tests skip when it is absent.
    if (qEnvironmentVariableIsEmpty("TAVREL_SHARED"))
        qputenv("TAVREL_SHARED", TAVREL_SOURCE_SHARED);
#endif
    QApplication app(argc, argv);
    // Serial lock files go to a directory of this run, not the machine's: tests of different
    // binaries run side by side, and none depends on /run/lock being there or writable.
    QTemporaryDir lockDir(QDir::tempPath() + QStringLiteral("/tavrel-test-locks-XXXXXX"));
    if (lockDir.isValid())
        SetSerialLockDir(lockDir.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
