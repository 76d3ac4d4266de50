#pragma once
#include <QByteArray>
#include <QList>

#include <optional>
#include <vector>

// Names of the controls of the console and of its dialogs, so that a scenario can say
// "click OpenPort" where it would say "click 1002". A control's name is its id constant
// without IDC_, in CamelCase (IDC_OPEN_PORT: OpenPort); the constant itself is a name too.
// Names are matched without regard to case and mean the control of that name in the window
// the command acts on.
struct ControlName
{
    int dialog;          // template number of the window the control belongs to
    QByteArray constant; // IDC_OPEN_PORT
    QByteArray name;     // OpenPort
    int id;
};

// Every named control of every window: the console's, then each dialog's, its OK and Cancel last.
const std::vector<ControlName>& ControlNames();

// The id named `word` in window `dialog`, or nothing when that window has no such name.
std::optional<int> ControlIdByName(int dialog, const QByteArray& word);

// The names of window `dialog` nearest to a word that is none of them (a slip of a letter or
// two, or a part of the name), nearest first; empty when none is near.
QList<QByteArray> NearControlNames(int dialog, const QByteArray& word);

// The CamelCase name of an id constant: IDC_ dropped, each word capitalised.
QByteArray CamelName(const QByteArray& constant);

// The names of every window for --help: a line or more per window, indented, wrapped.
QByteArray ControlNamesHelp();
