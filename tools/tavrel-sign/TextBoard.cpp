/*
 * Draws a sign board as one block of UTF-8 lines, top to bottom, keeping nothing between calls, so
 * the same arguments give the same bytes. Sign bytes pass through a filter before any colour is
 * added, so the escape sequences in the result come from the constants here or from the caller's
 * own title, notice and command strings. Colour is decided per piece of text, and the plain form
 * differs only by lacking the escapes and the flag's coloured cell.
 */
#include "TextBoard.h"

namespace {

const char* const kReset = "\x1b[0m";
const char* const kAmber = "\x1b[1;38;5;214m";
const char* const kRed = "\x1b[1;38;5;196m";
const char* const kDim = "\x1b[2m";

// Board texts are bytes; the terminal gets them as Latin-1 letters, control bytes as dots so
// that nothing the console sends can move the cursor or change colours.
QString printable(const QByteArray& bytes)
{
    QString s;
    for (char ch : bytes) {
        // Plain char may be signed: without the cast 0xE9 would be negative and turn into a dot
        // instead of é. ESC (0x1B) and the C1 control 0x9B both become dots.
        const auto b = static_cast<unsigned char>(ch);
        s += (b < 0x20 || (b >= 0x7F && b < 0xA0)) ? QChar(u'·') : QChar(b);
    }
    return s;
}

QString flagCell(SignBoard::Flag flag, bool ansi)
{
    using Flag = SignBoard::Flag;
    const QString name = flag == Flag::None ? QStringLiteral("none") : SignBoard::flagName(flag);
    if (!ansi)
        return QStringLiteral("[ %1 ]").arg(name);
    switch (flag) {
    case Flag::Green: return QStringLiteral("\x1b[1;30;42m  GREEN   \x1b[0m");
    case Flag::Yellow: return QStringLiteral("\x1b[1;30;43m  YELLOW  \x1b[0m");
    case Flag::Red: return QStringLiteral("\x1b[1;97;41m   RED    \x1b[0m");
    case Flag::White: return QStringLiteral("\x1b[1;30;107m  WHITE   \x1b[0m");
    case Flag::Finish: return QStringLiteral("\x1b[30;107m▚▚\x1b[0m\x1b[1m FINISH \x1b[0m\x1b[30;107m▚▚\x1b[0m");
    case Flag::None: break;
    }
    return QStringLiteral("\x1b[2m[ none ]\x1b[0m");
}

} // namespace

QByteArray renderTextBoard(const SignBoard& board, const QString& title, const QStringList& lastCommands, bool ansi,
                           const QStringList& notices, bool alarm)
{
    // Each painted piece ends in a reset, so a colour cannot run on into the next field or line.
    auto paint = [ansi](const char* colour, const QString& text) {
        return ansi ? QString::fromLatin1(colour) + text + QString::fromLatin1(kReset) : text;
    };
    auto field = [&](const QByteArray& value, bool visible, const char* colour) {
        // An empty field still takes its place as "--", and a hidden one keeps its value readable.
        const QString text = value.isEmpty() ? QStringLiteral("--") : printable(value);
        if (!visible)
            return paint(kDim, text + QStringLiteral(" (hidden)"));
        return paint(colour, text);
    };

    QStringList out;
    out << paint("\x1b[1m", title);
    for (const QString& notice : notices)
        out << (alarm ? paint(kRed, notice) : notice);
    out << QString(qMax(int(title.size()), 40), QChar(u'─'));
    out << QStringLiteral("LAPS   %1").arg(field(board.laps, board.lapsVisible(), kAmber));
    out << QStringLiteral("%1  %2").arg(board.clockShown ? QStringLiteral("CLOCK") : QStringLiteral("TIME "),
                                        field(board.timeArea(), board.timeVisible(), kAmber));
    out << QStringLiteral("FLAG   %1").arg(flagCell(board.flag, ansi));
    out << QStringLiteral("DQ     %1")
               .arg(board.dq.isEmpty() ? QStringLiteral("--") : paint(kRed, printable(board.dq)));
    out << QStringLiteral("DISPLAY %1   BRIGHTNESS %2/10")
               .arg(SignBoard::displayName(board.display))
               .arg(board.brightness);
    out << QStringLiteral("POSITIONS");
    // Both texts go into one arg() call, so a "%1" inside a row's bytes is not taken for a
    // placeholder.
    for (int i = 0; i < board.rows.size(); ++i)
        out << QStringLiteral("  %1  %2")
                   .arg(paint(kRed, QStringLiteral("%1").arg(i + 1, 2)), paint(kAmber, printable(board.rows[i])));
    if (!lastCommands.isEmpty()) {
        out << QString(qMax(int(title.size()), 40), QChar(u'─'));
        for (const QString& line : lastCommands)
            out << paint(kDim, line);
    }
    return (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}
