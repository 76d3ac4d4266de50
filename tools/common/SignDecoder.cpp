/*
 * Turns the bytes a console sends to a sign into decoded commands and keeps the board state they
 * add up to. feed() cuts the stream at each CR and hands the collected bytes to decodeCommand(),
 * which runs decode() and then apply(). decode() is const and only classifies the bytes and fills
 * a SignCommand; apply() is the step that changes m_board from it. Partial commands, the CR just
 * seen and an overlong run live in members, so a command may be split across feed() calls at any
 * byte. Input that fits no form becomes an Unknown command, which leaves the board as it was.
 */
#include "SignDecoder.h"

namespace {

using Kind = SignCommand::Kind;

// Decimal digits only, at most nine of them (no sign, no overflow); -1 otherwise.
int parseNumber(const QByteArray& digits)
{
    // Nine digits give at most 999999999, which fits a 32-bit int, so the loop below needs no
    // overflow check. Leading zeros are accepted: "007" gives 7.
    if (digits.isEmpty() || digits.size() > 9)
        return -1;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct FlagWord
{
    const char* word;
    SignBoard::Flag flag;
};
// One table serves flagName(), the "#S" commands and the "$F" records, so a word added here is
// recognised and printed in all three. None has no entry, which is why flagName() falls through to
// an empty string for it.
constexpr FlagWord kFlagWords[] = {
    {"GREEN", SignBoard::Flag::Green},   {"YELLOW", SignBoard::Flag::Yellow}, {"RED", SignBoard::Flag::Red},
    {"FINISH", SignBoard::Flag::Finish}, {"WHITE", SignBoard::Flag::White},
};

// "$SR,<row>,"<entry>",<laps>,"<time>",00000". The entry is at most two characters (three
// spaces in the blank record) and may itself hold a quote or a comma, so it is found by length
// rather than by searching for the closing quote; the time runs to the fixed tail.
bool parseRowRecord(const QByteArray& raw, int& row, QByteArray& entry, QByteArray& laps, QByteArray& time)
{
    static const QByteArray head = "$SR,";
    static const QByteArray tail = "\",00000";
    if (!raw.startsWith(head) || !raw.endsWith(tail))
        return false;
    // Index of the quote that closes the time. The checks below stay in front of it, so the fixed
    // tail is never taken for part of the laps or the time.
    const qsizetype timeEnd = raw.size() - tail.size();
    qsizetype i = head.size();
    const qsizetype rowStart = i;
    while (i < raw.size() && isDigit(raw[i]))
        ++i;
    row = parseNumber(raw.mid(rowStart, i - rowStart));
    // row has been written by now, possibly as -1, even when the record is then refused; the
    // caller has to reset it on failure.
    if (row < 0 || raw.mid(i, 2) != ",\"")
        return false;
    const qsizetype entryStart = i + 2;
    // Tries the shortest entry first and accepts a length only if a quote, a comma, a number and
    // the opening quote of the time follow. With the entry bytes ", (a quote and a comma) length 0
    // seems to close at once, but no digit follows its comma, so the search goes on and length 2
    // matches.
    for (int len = 0; len <= 3; ++len) {
        const qsizetype k = entryStart + len;
        if (k + 2 > timeEnd || raw.mid(k, 2) != "\",")
            continue;
        qsizetype p = k + 2;
        const qsizetype lapsStart = p;
        // The lap count may carry a minus sign, but a minus without digits is refused below.
        if (p < timeEnd && raw[p] == '-')
            ++p;
        const qsizetype digitsStart = p;
        while (p < timeEnd && isDigit(raw[p]))
            ++p;
        // The last test keeps the time's opening quote apart from its closing one; p + 2 equal to
        // timeEnd is still allowed and gives an empty time.
        if (p == digitsStart || raw.mid(p, 2) != ",\"" || p + 2 > timeEnd)
            continue;
        entry = raw.mid(entryStart, len);
        laps = raw.mid(lapsStart, p - lapsStart);
        time = raw.mid(p + 2, timeEnd - (p + 2));
        return true;
    }
    return false;
}

} // namespace

QString SignBoard::displayName(Display d)
{
    switch (d) {
    case Display::Unset: return QStringLiteral("UNSET");
    case Display::Off: return QStringLiteral("OFF");
    case Display::Laps: return QStringLiteral("LAPS");
    case Display::Time: return QStringLiteral("TIME");
    case Display::Both: return QStringLiteral("BOTH");
    }
    // Reached only by a value outside the enumeration, since each display mode returns above.
    return {};
}

QString SignBoard::flagName(Flag f)
{
    for (const FlagWord& w : kFlagWords)
        if (w.flag == f)
            return QString::fromLatin1(w.word);
    return {};
}

// A negative row count is taken as 0; such a board has no rows, and apply() then ignores the row
// part of a command.
SignDecoder::SignDecoder(int rowCount) { m_board.rows.resize(qMax(0, rowCount)); }

void SignDecoder::reset()
{
    // The row count is saved first because a fresh SignBoard has an empty row list; resizing
    // afterwards gives the same number of blank rows.
    const auto rows = m_board.rows.size();
    m_board = SignBoard();
    m_board.rows.resize(rows);
    m_pending.clear();
    m_afterCr = false;
    m_droppedBytes = 0;
    m_droppedHead.clear();
}

QString SignDecoder::quoted(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size() + 2);
    out += QLatin1Char('"');
    for (char ch : bytes) {
        // char may be signed; without the cast 0xE9 would be negative, pass the test for below
        // 0x20 and be escaped instead of shown as a letter.
        const auto b = static_cast<unsigned char>(ch);
        if (b == '\\')
            out += QLatin1String("\\\\");
        else if (b == '"')
            out += QLatin1String("\\\"");
        else if (b < 0x20 || (b >= 0x7F && b < 0xA0))
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
        else
            out += QChar(b); // Latin-1
    }
    out += QLatin1Char('"');
    return out;
}

QString SignDecoder::bare(const QByteArray& bytes)
{
    // An empty value starts as not plain, so it is printed as a visible "" rather than as nothing
    // after the command's name.
    bool plain = !bytes.isEmpty();
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b <= 0x20 || b >= 0x7F || b == '"' || b == '\\') {
            plain = false;
            break;
        }
    }
    return plain ? QString::fromLatin1(bytes) : quoted(bytes);
}

QList<SignCommand> SignDecoder::feed(const QByteArray& bytes)
{
    QList<SignCommand> out;
    for (char c : bytes) {
        // The flag is a member, so a CR at the end of one piece and its LF at the start of the
        // next still pair up. It covers a single byte: a second LF, or one in mid-command, is
        // collected like other data.
        if (m_afterCr) {
            m_afterCr = false;
            if (c == '\n')
                continue; // the LF of a record's CR LF ends nothing by itself
        }
        if (c == '\r') {
            m_afterCr = true;
            // An overlong run is reported straight from here without decodeCommand(), so it cannot
            // touch the board.
            if (m_droppedBytes > 0) {
                SignCommand cmd;
                cmd.raw = m_droppedHead;
                cmd.text = QStringLiteral("UNKNOWN overlong command of %1 bytes starting %2")
                               .arg(m_droppedBytes)
                               .arg(quoted(m_droppedHead));
                out.append(cmd);
                m_droppedBytes = 0;
                m_droppedHead.clear();
            } else {
                // Two CRs in a row arrive here with nothing pending; the empty command is reported
                // as Unknown.
                out.append(decodeCommand(m_pending));
                m_pending.clear();
            }
            continue;
        }
        // A count above zero also serves as the marker for skipping mode, which lasts until the
        // next CR.
        if (m_droppedBytes > 0) {
            ++m_droppedBytes;
            continue;
        }
        m_pending.append(c);
        // Exactly 4096 bytes are still kept. The 4097th moves the first 32 to m_droppedHead and
        // starts the count at 4097, so the reported length covers the whole run.
        if (m_pending.size() > kMaxCommand) {
            m_droppedHead = m_pending.left(32);
            m_droppedBytes = m_pending.size();
            m_pending.clear();
        }
    }
    return out;
}

SignCommand SignDecoder::decodeCommand(const QByteArray& raw)
{
    SignCommand cmd = decode(raw);
    apply(cmd);
    return cmd;
}

SignCommand SignDecoder::decode(const QByteArray& raw) const
{
    SignCommand cmd;
    cmd.raw = raw;
    // Returns a copy of cmd, so the fields must be filled in before set() is called.
    auto set = [&cmd](Kind kind, QString text) {
        cmd.kind = kind;
        cmd.text = std::move(text);
        return cmd;
    };

    if (raw == "#R")
        return set(Kind::ClearBoard, QStringLiteral("CLEAR BOARD"));
    if (raw == "0")
        return set(Kind::ClearDq, QStringLiteral("CLEAR DQ"));
    // The rest is taken as it is: "d45" gives 45, and a lone "d" is a Dq command with an empty
    // value, not a ClearDq.
    if (raw.startsWith('d')) {
        cmd.value = raw.mid(1);
        return set(Kind::Dq, QStringLiteral("DQ ") + bare(cmd.value));
    }

    // In the switch below, break means the field did not fit; control then reaches the Unknown
    // return after the switch.
    if (raw.size() >= 3 && raw[0] == '#' && raw[2] == ',') {
        const QByteArray field = raw.mid(3);
        switch (raw[1]) {
        case 'D':
            if (field.isEmpty())
                cmd.display = SignBoard::Display::Off;
            else if (field == "LAPS")
                cmd.display = SignBoard::Display::Laps;
            else if (field == "TIME")
                cmd.display = SignBoard::Display::Time;
            else if (field == "BOTH")
                cmd.display = SignBoard::Display::Both;
            else
                break;
            return set(Kind::Display, QStringLiteral("DISPLAY ") + SignBoard::displayName(cmd.display));
        case 'L':
            // Set even when empty, because apply() copies value for both Laps and ClearLaps.
            cmd.value = field;
            return field.isEmpty() ? set(Kind::ClearLaps, QStringLiteral("CLEAR LAPS"))
                                   : set(Kind::Laps, QStringLiteral("LAPS ") + bare(field));
        case 'T':
            cmd.value = field;
            return field.isEmpty() ? set(Kind::ClearTime, QStringLiteral("CLEAR TIME"))
                                   : set(Kind::Time, QStringLiteral("TIME ") + bare(field));
        case 'C':
            cmd.value = field;
            return field.isEmpty() ? set(Kind::ClearClock, QStringLiteral("CLEAR CLOCK"))
                                   : set(Kind::Clock, QStringLiteral("CLOCK ") + bare(field));
        case 'P': {
            if (field.isEmpty())
                return set(Kind::ClearPositions, QStringLiteral("CLEAR POSITIONS"));
            // "#P,3,123" splits into row 3 and text 123. "#P,3," is a valid Position that blanks
            // row 3, while "#P,3" has no second comma and ends as Unknown. The row is not checked
            // against the board here; apply() does that.
            const qsizetype comma = field.indexOf(',');
            if (comma < 0)
                break;
            cmd.number = parseNumber(field.left(comma));
            if (cmd.number < 0)
                break;
            const QByteArray rest = field.mid(comma + 1);
            // Row 1 with exactly one more comma is the Time Attack form: car number and time.
            // Neither of its fields can hold a comma (both come from comma-split feed fields
            // or from the fixed time-of-day form), whereas an operator's entry with commas in
            // it is sent as it is; only an entry at row 1 with exactly one comma reads the
            // Time Attack way, and shows the same apart from a space for its comma.
            if (cmd.number == 1 && rest.count(',') == 1) {
                const qsizetype second = rest.indexOf(',');
                cmd.value = rest.left(second);
                cmd.time = rest.mid(second + 1);
                return set(Kind::TimeAttackRow,
                           QStringLiteral("POS 1 car=%1 time=%2").arg(quoted(cmd.value), quoted(cmd.time)));
            }
            cmd.value = rest;
            return set(Kind::Position, QStringLiteral("POS %1 %2").arg(cmd.number).arg(quoted(rest)));
        }
        case 'S':
            if (field.isEmpty())
                return set(Kind::ClearFlag, QStringLiteral("CLEAR FLAG"));
            for (const FlagWord& w : kFlagWords) {
                if (field == w.word) {
                    cmd.flag = w.flag;
                    return set(Kind::Flag, QStringLiteral("FLAG ") + QLatin1String(w.word));
                }
            }
            break;
        case 'B':
            // The range is not checked here: "#B,15" is reported as BRIGHTNESS 15, and apply()
            // then leaves the board's brightness alone.
            cmd.number = parseNumber(field);
            if (cmd.number < 0)
                break;
            return set(Kind::Brightness, QStringLiteral("BRIGHTNESS %1").arg(cmd.number));
        default: break;
        }
        // A failed parseNumber() leaves -1 in number; an Unknown command goes out with its fields
        // at their defaults.
        cmd.number = 0;
        cmd.value.clear();
        cmd.time.clear();
        cmd.display = SignBoard::Display::Unset;
        return set(Kind::Unknown, QStringLiteral("UNKNOWN ") + quoted(raw));
    }

    if (raw.startsWith("$SR,")) {
        if (parseRowRecord(raw, cmd.number, cmd.value, cmd.laps, cmd.time)) {
            // All three fields must match: three spaces with a lap count of 5 is an ordinary row
            // record and updates laps and time too.
            if (cmd.value == "   " && cmd.laps == "0" && cmd.time == "00:00:00.000")
                return set(Kind::RecordBlankRow, QStringLiteral("RECORD SR row=%1 blank").arg(cmd.number));
            return set(Kind::RecordRow, QStringLiteral("RECORD SR row=%1 entry=%2 laps=%3 time=%4")
                                            .arg(cmd.number)
                                            .arg(quoted(cmd.value), QString::fromLatin1(cmd.laps), quoted(cmd.time)));
        }
        // parseRowRecord() may have stored a row number, or -1, before it gave up.
        cmd.number = 0;
        cmd.value.clear();
        cmd.laps.clear();
        cmd.time.clear();
    }
    if (raw.startsWith("$F,")) {
        // The scoreboard form has exactly one fixed record per flag it can show.
        static const QByteArray head = "$F,99999,\"00:00:00\",\"00:00:00\",\"00:00:00\",\"";
        if (raw.startsWith(head) && raw.endsWith('"')) {
            // If raw is just the head, its last quote passes the endsWith() test and the length
            // becomes -1; mid() then returns the empty remainder, which matches no flag word.
            const QByteArray word = raw.mid(head.size(), raw.size() - head.size() - 1);
            for (const FlagWord& w : kFlagWords) {
                if (word == w.word) {
                    cmd.flag = w.flag;
                    return set(Kind::RecordFlag, QStringLiteral("RECORD F flag=") + QLatin1String(w.word));
                }
            }
        }
    }
    return set(Kind::Unknown, QStringLiteral("UNKNOWN ") + quoted(raw));
}

void SignDecoder::apply(const SignCommand& cmd)
{
    SignBoard& b = m_board;
    // Maps a position counted from 1 to its row, or to null when the board has no such row.
    // Callers skip the write then, though the command is still returned to whoever fed the bytes.
    auto row = [&b](int n) -> QByteArray* { return n >= 1 && n <= b.rows.size() ? &b.rows[n - 1] : nullptr; };
    switch (cmd.kind) {
    case Kind::Display: b.display = cmd.display; break;
    case Kind::Laps:
    case Kind::ClearLaps: b.laps = cmd.value; break;
    case Kind::Time:
        b.time = cmd.value;
        // The clock text is kept, only hidden, so that ClearTime can bring it back.
        b.clockShown = false;
        break;
    case Kind::ClearTime:
        b.time.clear();
        // After "#C,12:34", "#T,5.0" and "#T," the time area shows 12:34 again; with no clock text
        // held it goes blank.
        b.clockShown = !b.clock.isEmpty();
        break;
    case Kind::Clock:
        b.clock = cmd.value;
        b.clockShown = true;
        break;
    case Kind::ClearClock:
        b.clock.clear();
        // The time area falls back to the last running time, if one is still held.
        b.clockShown = false;
        break;
    case Kind::Position:
        if (QByteArray* r = row(cmd.number))
            *r = cmd.value;
        break;
    case Kind::TimeAttackRow:
        // The board has one text per row; the car and its time share it, one space apart.
        if (QByteArray* r = row(1))
            *r = cmd.value + ' ' + cmd.time;
        break;
    case Kind::ClearPositions:
        for (QByteArray& r : b.rows)
            r.clear();
        break;
    case Kind::Flag:
    case Kind::RecordFlag: b.flag = cmd.flag; break;
    case Kind::ClearFlag: b.flag = SignBoard::Flag::None; break;
    case Kind::Brightness:
        // A value outside 1 to 10 leaves the previous brightness in place.
        if (cmd.number >= 1 && cmd.number <= 10)
            b.brightness = cmd.number;
        break;
    case Kind::ClearBoard:
        // Everything shown goes; the display mode and the brightness are settings, not content.
        b.laps.clear();
        b.time.clear();
        b.clock.clear();
        b.clockShown = false;
        for (QByteArray& r : b.rows)
            r.clear();
        b.flag = SignBoard::Flag::None;
        b.dq.clear();
        break;
    case Kind::Dq: b.dq = cmd.value; break;
    case Kind::ClearDq: b.dq.clear(); break;
    case Kind::RecordRow: {
        if (QByteArray* r = row(cmd.number))
            *r = cmd.value;
        // A scoreboard shows the lap count as a number: 0007 is 7.
        bool ok = false;
        // The record's digit count is not limited, so the conversion can overflow; the text is
        // then shown as sent.
        const qlonglong n = cmd.laps.toLongLong(&ok);
        b.laps = ok ? QByteArray::number(n) : cmd.laps;
        // Laps and time belong to the whole board, so the latest record sets them whichever row it
        // names, even one the board does not have.
        b.time = cmd.time;
        b.clockShown = false;
        break;
    }
    case Kind::RecordBlankRow:
        // Its laps 0 and zero time only fill the fields; the row is what it clears.
        if (QByteArray* r = row(cmd.number))
            r->clear();
        break;
    case Kind::Unknown: break;
    }
}
