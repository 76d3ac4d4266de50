#pragma once
#include "TavrelVersion.h"

#include <QCommandLineParser>
#include <QString>
#include <cstdio>

// --help and --version of the companion programs built on QCommandLineParser. The parser's own
// help names the program by the path it was started with, or "<executable_name>" before the
// application object exists; the program's plain name reads right in a terminal and a manual.
inline QString ToolHelpText(const QCommandLineParser& parser, const char* program)
{
    QString text = parser.helpText();
    const qsizetype from = text.indexOf(QLatin1String("Usage: ")) + 7;
    const qsizetype to = text.indexOf(QLatin1Char(' '), from);
    if (from >= 7 && to > from)
        text.replace(from, to - from, QLatin1String(program));
    return text;
}

// Prints the help or the version when asked for; true when the program should end (status 0).
inline bool HandleHelpAndVersion(const QCommandLineParser& parser, const char* program, const QString& footer = {})
{
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(ToolHelpText(parser, program) + footer), stdout);
        return true;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n", program, TAVREL_VERSION);
        return true;
    }
    return false;
}
