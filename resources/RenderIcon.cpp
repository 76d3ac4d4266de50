// Build helper: writes the application icon (resource 128) as hicolor PNGs,
// DIR/<n>x<n>/apps/tavrel.png for each size given, for the install tree.
#include "platform/Icons.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: tavrel-render-icon DIR SIZE...\n");
        return 2;
    }
    for (int i = 2; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[1]).arg(size);
        const QString file = folder + QStringLiteral("/tavrel.png");
        if (!ok || size < 1 || !QDir().mkpath(folder) || !IconPixmap(128, size).save(file, "PNG")) {
            std::fprintf(stderr, "tavrel-render-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
