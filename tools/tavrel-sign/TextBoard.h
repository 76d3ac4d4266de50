#pragma once
#include "SignDecoder.h"

#include <QByteArray>
#include <QStringList>

// The board as lines of terminal text, for machines without a display. With ansi the lit parts
// take the LED colours (amber, red, the flag's colour) and hidden fields are dimmed; without, it
// is plain text fit for a log or a pipe. Notices (the tap's forwarding and log state) stand under
// the title, in red with ansi when alarm. The result is UTF-8 and ends in a newline.
QByteArray renderTextBoard(const SignBoard& board, const QString& title, const QStringList& lastCommands, bool ansi,
                           const QStringList& notices = {}, bool alarm = false);
