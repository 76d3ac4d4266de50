#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// One word of a scenario line. A quoted word carries its bytes with the escapes resolved;
// "$FEEDPORT" inside it is left as it is and replaced when the line runs (the feed server
// may start later in the file than the line is read).
struct ScenarioWord
{
    QByteArray text;
    bool quoted = false;
};

// One command line of a scenario file.
struct ScenarioLine
{
    int number = 0;            // 1-based line number in the file
    QList<ScenarioWord> words; // words[0] is the command
    QByteArray error;          // set when the line could not be read; it fails when reached
};

// Splits a scenario file into command lines: one command per line, "#" at the start of a line
// makes it a comment, blank lines are skipped, words are separated by spaces (or tabs), and a
// quoted word takes the C escapes \r \n \t \" \\ \xNN.
QList<ScenarioLine> LexScenario(const QByteArray& content);

// Bytes as a quoted word would write them (the inverse of the escapes), for messages.
QByteArray QuoteBytes(const QByteArray& bytes);
