/*
 * Turns the bytes of a scenario file into numbered command lines made of words, and writes bytes
 * back in the same quoted notation for messages. The text is cut at line feeds, and each piece is
 * read left to right with one index, which the quoted-word reader moves past the word it took. A
 * line that cannot be read is still returned with its error set, so it fails only when the run
 * reaches it.
 */
#include "ScenarioLexer.h"

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Reads the quoted word that starts at text[i] == '"'. On success i is just past the closing
// quote.
bool lexQuoted(const QByteArray& text, int& i, QByteArray& out, QByteArray& error)
{
    ++i;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            ++i;
            // A closing quote must be followed by a space, a tab or the end of the line, so "a"b
            // is refused instead of being read as two words.
            if (i < text.size() && !isSpace(text[i])) {
                error = "a space after the closing quote";
                return false;
            }
            return true;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) {
            error = "an escape after the backslash";
            return false;
        }
        const char e = text[i + 1];
        i += 2;
        switch (e) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            int value = 0, digits = 0;
            // Takes one or two digits and leaves the rest as plain text: \x414 gives the byte 0x41
            // and then the character 4.
            while (digits < 2 && i < text.size() && hexValue(text[i]) >= 0) {
                value = value * 16 + hexValue(text[i]);
                ++i;
                ++digits;
            }
            if (digits == 0) {
                error = "hex digits after \\x";
                return false;
            }
            out += char(value);
            break;
        }
        default: error = QByteArray("one of the escapes \\r \\n \\t \\\" \\\\ \\xNN, got \\") + e; return false;
        }
    }
    error = "a closing quote";
    return false;
}

} // namespace

QList<ScenarioLine> LexScenario(const QByteArray& content)
{
    QList<ScenarioLine> lines;
    const QList<QByteArray> raw = content.split('\n');
    for (int n = 0; n < raw.size(); ++n) {
        QByteArray text = raw[n];
        if (text.endsWith('\r'))
            text.chop(1); // a file saved with CR LF line ends
        int i = 0;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        // "#" counts only as the first character after any indent; further on it is part of a
        // word. Past this check text[i] is no space, so the line ends up with a first word or with
        // an error.
        if (i >= text.size() || text[i] == '#')
            continue;
        ScenarioLine line;
        line.number = n + 1;
        while (i < text.size()) {
            while (i < text.size() && isSpace(text[i]))
                ++i;
            if (i >= text.size())
                break;
            ScenarioWord word;
            if (text[i] == '"') {
                word.quoted = true;
                QByteArray error;
                if (!lexQuoted(text, i, word.text, error)) {
                    // The words read before the error stay in the line, and the rest of it is not
                    // read.
                    line.error = error;
                    break;
                }
            } else {
                // A quote inside an unquoted word is an ordinary character, so a"b is one word.
                const int start = i;
                while (i < text.size() && !isSpace(text[i]))
                    ++i;
                word.text = text.mid(start, i - start);
            }
            line.words.append(word);
        }
        lines.append(line);
    }
    return lines;
}

QByteArray QuoteBytes(const QByteArray& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out = "\"";
    for (char ch : bytes) {
        // Unsigned, so that bytes from 0x80 up compare as large values and the shift below gives
        // an index of 0 to 15.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            // Always two digits, so a hex digit that follows is not drawn into the escape: byte 1
            // and the letter A become \x01A, which reads back as the same two bytes.
            if (c < 0x20 || c >= 0x7F) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
    return out;
}
