#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// What the sign shows: the state that the console's byte stream has built up so far.
struct SignBoard
{
    // Unset is the state after power-up, before any "#D": the board shows laps and time alike.
    enum class Display { Unset, Off, Laps, Time, Both };
    enum class Flag { None, Green, Yellow, Red, Finish, White };

    Display display = Display::Unset;
    QByteArray laps;
    QByteArray time;  // last "#T" text (running time with fractions)
    QByteArray clock; // last "#C" text (HH:MM or MM:SS)
    // "#T" and "#C" share the time area: the one set last is shown, so a countdown passing
    // 100 s moves from the clock form to the fractions form without a clear in between.
    bool clockShown = false;
    QList<QByteArray> rows; // rows[0] is position 1; one entry per row of the board
    Flag flag = Flag::None;
    QByteArray dq;
    int brightness = 10; // 1 to 10

    bool lapsVisible() const
    {
        return display == Display::Unset || display == Display::Laps || display == Display::Both;
    }
    bool timeVisible() const
    {
        return display == Display::Unset || display == Display::Time || display == Display::Both;
    }
    // Text of the time area: the clock or the running time, whichever came last.
    QByteArray timeArea() const { return clockShown ? clock : time; }

    static QString displayName(Display d);
    static QString flagName(Flag f); // "GREEN" ... "WHITE", "" for none
};

// One command of the stream, as the sign understood it.
struct SignCommand
{
    enum class Kind {
        Display,        // "#D,LAPS" "#D,TIME" "#D,BOTH" "#D,"
        Laps,           // "#L,%s"
        ClearLaps,      // "#L,"
        Time,           // "#T,%s"
        ClearTime,      // "#T,"
        Clock,          // "#C,%s"
        ClearClock,     // "#C,"
        Position,       // "#P,%i,%s"
        TimeAttackRow,  // "#P,1,%s,%s" and "#P,1,  ,%s"
        ClearPositions, // "#P,"
        Flag,           // "#S,GREEN" ...
        ClearFlag,      // "#S,"
        Brightness,     // "#B,%i"
        ClearBoard,     // "#R"
        Dq,             // "d%s"
        ClearDq,        // "0"
        RecordRow,      // "$SR,..." running-order record
        RecordBlankRow, // "$SR,%i,\"   \",0,\"00:00:00.000\",00000"
        RecordFlag,     // "$F,99999,...,\"GREEN\"" ...
        Unknown,
    };
    Kind kind = Kind::Unknown;
    QByteArray raw; // the command's bytes without its CR (and a record's LF)
    QString text;   // one human-readable line, e.g. LAPS 12, POS 3 "123", FLAG GREEN

    // The fields, as far as the kind has them.
    int number = 0;   // position, record row or brightness
    QByteArray value; // laps, time, clock, entry (car number in Time Attack) or DQ text
    QByteArray time;  // time of a Time Attack row or a record
    QByteArray laps;  // laps field of a record, as sent (e.g. 0007)
    SignBoard::Display display = SignBoard::Display::Unset;
    SignBoard::Flag flag = SignBoard::Flag::None;
};

// Decodes the byte stream that the console writes to a sign: "#" commands and the two DQ
// commands ended by CR, and "$SR"/"$F" records ended by CR LF. Feed it bytes as they arrive, in
// pieces of any size; it returns each command once its CR has come, and keeps the board.
// Nothing in the stream is fatal: what it cannot read comes back as an Unknown command showing
// the bytes.
//
// Decoded lines show a value bare when all its bytes are printable ASCII other than space,
// quote and backslash (LAPS 12, DQ 45), and in double quotes otherwise (empty, spaces...); entries
// of POS and record fields are always quoted. Inside quotes, bytes below 0x20 and 0x7F to 0x9F
// are written \xNN (two hex digits), backslash and quote \\ and \"; 0xA0 to 0xFF read as
// Latin-1, so a Windows-1252 name shows its letters.
class SignDecoder
{
public:
    static constexpr int kDefaultRows = 10;
    // Longest command kept; the console's commands are far shorter. A longer run without CR is
    // dropped up to the next CR and reported as one Unknown command.
    static constexpr int kMaxCommand = 4096;

    explicit SignDecoder(int rowCount = kDefaultRows);

    QList<SignCommand> feed(const QByteArray& bytes);
    // Decodes one complete command (without its CR) and applies it to the board.
    SignCommand decodeCommand(const QByteArray& raw);

    const SignBoard& board() const { return m_board; }
    int rowCount() const { return int(m_board.rows.size()); }
    // Bytes received after the last CR, waiting for theirs.
    QByteArray pending() const { return m_pending; }
    // Forgets the pending bytes and returns the board to its power-up state.
    void reset();

    static QString quoted(const QByteArray& bytes);
    static QString bare(const QByteArray& bytes);

private:
    SignCommand decode(const QByteArray& raw) const;
    void apply(const SignCommand& cmd);

    SignBoard m_board;
    QByteArray m_pending;
    bool m_afterCr = false;    // the previous byte ended a command: a LF now belongs to it
    qint64 m_droppedBytes = 0; // length of an overlong command being skipped
    QByteArray m_droppedHead;  // its first bytes, to show
};
