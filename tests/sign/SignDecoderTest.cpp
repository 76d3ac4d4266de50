// The virtual sign's reading of the console's byte stream: every command and record the console
// sends, the framing (CR, a record's CR LF, pieces of any size), and what it cannot read.

#include "SignDecoder.h"

#include <gtest/gtest.h>

// Failure messages show decoded lines as text.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using Kind = SignCommand::Kind;
using Display = SignBoard::Display;
using Flag = SignBoard::Flag;

QStringList texts(const QList<SignCommand>& commands)
{
    QStringList out;
    for (const SignCommand& c : commands)
        out << c.text;
    return out;
}

struct Row
{
    QByteArray bytes; // one command, without its terminator
    Kind kind;
    QString text;
};

// Every command and record form the console writes, and forms it never writes.
const Row kRows[] = {
    {"#D,LAPS", Kind::Display, "DISPLAY LAPS"},
    {"#D,TIME", Kind::Display, "DISPLAY TIME"},
    {"#D,BOTH", Kind::Display, "DISPLAY BOTH"},
    {"#D,", Kind::Display, "DISPLAY OFF"},
    {"#L,12", Kind::Laps, "LAPS 12"},
    {"#L,0", Kind::Laps, "LAPS 0"},
    {"#L,", Kind::ClearLaps, "CLEAR LAPS"},
    {"#T,00:01:05.250", Kind::Time, "TIME 00:01:05.250"},
    {"#T,-00:00:05.000", Kind::Time, "TIME -00:00:05.000"},
    {"#T,", Kind::ClearTime, "CLEAR TIME"},
    {"#C,12:34", Kind::Clock, "CLOCK 12:34"},
    {"#C,", Kind::ClearClock, "CLEAR CLOCK"},
    {"#P,3,123", Kind::Position, "POS 3 \"123\""},
    {"#P,10,7", Kind::Position, "POS 10 \"7\""},
    {"#P,2,", Kind::Position, "POS 2 \"\""},
    {"#P,2,12,34,5", Kind::Position, "POS 2 \"12,34,5\""},
    {"#P,1,a,b,c", Kind::Position, "POS 1 \"a,b,c\""},
    {"#P,1,12,00:01:05.250", Kind::TimeAttackRow, "POS 1 car=\"12\" time=\"00:01:05.250\""},
    {"#P,1,  ,  12:34    ", Kind::TimeAttackRow, "POS 1 car=\"  \" time=\"  12:34    \""},
    {"#P,", Kind::ClearPositions, "CLEAR POSITIONS"},
    {"#S,", Kind::ClearFlag, "CLEAR FLAG"},
    {"#S,GREEN", Kind::Flag, "FLAG GREEN"},
    {"#S,YELLOW", Kind::Flag, "FLAG YELLOW"},
    {"#S,RED", Kind::Flag, "FLAG RED"},
    {"#S,FINISH", Kind::Flag, "FLAG FINISH"},
    {"#S,WHITE", Kind::Flag, "FLAG WHITE"},
    {"#B,7", Kind::Brightness, "BRIGHTNESS 7"},
    {"#B,10", Kind::Brightness, "BRIGHTNESS 10"},
    {"#R", Kind::ClearBoard, "CLEAR BOARD"},
    {"d45", Kind::Dq, "DQ 45"},
    {"d", Kind::Dq, "DQ \"\""},
    {"0", Kind::ClearDq, "CLEAR DQ"},
    {"$SR,1,\"12\",0007,\"00:01:05.250\",00000", Kind::RecordRow,
     "RECORD SR row=1 entry=\"12\" laps=0007 time=\"00:01:05.250\""},
    {"$SR,4,\"7\",0000,\"00:00:00.000\",00000", Kind::RecordRow,
     "RECORD SR row=4 entry=\"7\" laps=0000 time=\"00:00:00.000\""},
    {"$SR,2,\"\",0012,\"1:02.5\",00000", Kind::RecordRow, "RECORD SR row=2 entry=\"\" laps=0012 time=\"1:02.5\""},
    // The entry is the first two characters of a grid cell, quotes and commas included.
    {"$SR,3,\"\",\",0012,\"00:00:01.000\",00000", Kind::RecordRow,
     "RECORD SR row=3 entry=\"\\\",\" laps=0012 time=\"00:00:01.000\""},
    {"$SR,5,\"   \",0,\"00:00:00.000\",00000", Kind::RecordBlankRow, "RECORD SR row=5 blank"},
    {"$F,99999,\"00:00:00\",\"00:00:00\",\"00:00:00\",\"GREEN\"", Kind::RecordFlag, "RECORD F flag=GREEN"},
    {"$F,99999,\"00:00:00\",\"00:00:00\",\"00:00:00\",\"YELLOW\"", Kind::RecordFlag, "RECORD F flag=YELLOW"},
    {"$F,99999,\"00:00:00\",\"00:00:00\",\"00:00:00\",\"RED\"", Kind::RecordFlag, "RECORD F flag=RED"},
    // Not the console's language.
    {"\x07"
     "abc",
     Kind::Unknown, "UNKNOWN \"\\x07abc\""},
    {"", Kind::Unknown, "UNKNOWN \"\""},
    {"#X,1", Kind::Unknown, "UNKNOWN \"#X,1\""},
    {"#D,laps", Kind::Unknown, "UNKNOWN \"#D,laps\""},
    {"#S,BLUE", Kind::Unknown, "UNKNOWN \"#S,BLUE\""},
    {"#B,", Kind::Unknown, "UNKNOWN \"#B,\""},
    {"#B,-1", Kind::Unknown, "UNKNOWN \"#B,-1\""},
    {"#P,3", Kind::Unknown, "UNKNOWN \"#P,3\""},
    {"#P,x,12", Kind::Unknown, "UNKNOWN \"#P,x,12\""},
    {"#R,", Kind::Unknown, "UNKNOWN \"#R,\""},
    {"#L", Kind::Unknown, "UNKNOWN \"#L\""},
    {"00", Kind::Unknown, "UNKNOWN \"00\""},
    {"$SR,1,\"12\",0007,\"00:01:05.250\"", Kind::Unknown, "UNKNOWN \"$SR,1,\\\"12\\\",0007,\\\"00:01:05.250\\\"\""},
    {"$SR,1,\"1234\",0007,\"x\",00000", Kind::Unknown, "UNKNOWN \"$SR,1,\\\"1234\\\",0007,\\\"x\\\",00000\""},
    {"$F,99999,\"00:00:00\",\"00:00:00\",\"00:00:00\",\"WHITE!\"", Kind::Unknown,
     "UNKNOWN \"$F,99999,\\\"00:00:00\\\",\\\"00:00:00\\\",\\\"00:00:00\\\",\\\"WHITE!\\\"\""},
    {"$G,1,\"1234\",12,\"00:10:00.000\"", Kind::Unknown, "UNKNOWN \"$G,1,\\\"1234\\\",12,\\\"00:10:00.000\\\"\""},
};

} // namespace

TEST(SignDecoder, DecodesEveryCommandAndRecord)
{
    for (const Row& row : kRows) {
        const bool record = row.bytes.startsWith('$');
        SignDecoder decoder;
        const QList<SignCommand> out = decoder.feed(row.bytes + (record ? "\r\n" : "\r"));
        ASSERT_EQ(out.size(), 1) << row.text.toStdString();
        EXPECT_EQ(out[0].text, row.text);
        EXPECT_EQ(int(out[0].kind), int(row.kind)) << row.text.toStdString();
        EXPECT_EQ(out[0].raw, row.bytes) << row.text.toStdString();
        EXPECT_TRUE(decoder.pending().isEmpty()) << row.text.toStdString();
    }
}

TEST(SignDecoder, KeepsFieldsAsBytes)
{
    SignDecoder decoder;
    const QList<SignCommand> out = decoder.feed("#P,1,12,00:01:05.250\r$SR,2,\"7\",-0003,\"1:05\",00000\r\n#B,7\r");
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].number, 1);
    EXPECT_EQ(out[0].value, QByteArray("12"));
    EXPECT_EQ(out[0].time, QByteArray("00:01:05.250"));
    EXPECT_EQ(out[1].number, 2);
    EXPECT_EQ(out[1].value, QByteArray("7"));
    EXPECT_EQ(out[1].laps, QByteArray("-0003"));
    EXPECT_EQ(out[1].time, QByteArray("1:05"));
    EXPECT_EQ(out[2].number, 7);
}

// Entries are Windows-1252 bytes: kept exactly on the board, shown as Latin-1 letters in the
// decoded line, with C1 and control bytes, quote and backslash escaped.
TEST(SignDecoder, ShowsHighBytesAsLatin1AndEscapesTheRest)
{
    SignDecoder decoder;
    const QByteArray entry("M\xfcller \x80\x9f\xa0\xff\\\"\t", 14);
    const QList<SignCommand> out = decoder.feed("#P,2," + entry + "\r");
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].text, QString::fromUtf8("POS 2 \"Müller \\x80\\x9f\u00a0ÿ\\\\\\\"\\x09\""));
    EXPECT_EQ(decoder.board().rows[1], entry);

    // Bare values go in quotes as soon as they hold anything but plain printable ASCII.
    EXPECT_EQ(SignDecoder::bare("12"), QStringLiteral("12"));
    EXPECT_EQ(SignDecoder::bare(" 5"), QStringLiteral("\" 5\""));
    EXPECT_EQ(SignDecoder::bare(""), QStringLiteral("\"\""));
    EXPECT_EQ(SignDecoder::bare("a\"b"), QStringLiteral("\"a\\\"b\""));
    EXPECT_EQ(SignDecoder::bare("\xe9"), QString::fromUtf8("\"é\""));
}

// The stream cut into pieces at every possible point decodes exactly as in one piece: a
// command split across reads waits for its CR, and a record's CR LF split between reads
// still yields no empty command.
TEST(SignDecoder, SplitsAtCrWhereverTheReadsEnd)
{
    const QByteArray stream =
        "#D,BOTH\r#L,12\r$SR,1,\"12\",0007,\"00:01:05.250\",00000\r\n"
        "$F,99999,\"00:00:00\",\"00:00:00\",\"00:00:00\",\"RED\"\r\n#S,GREEN\rd45\r0\r";
    const QStringList expected = {
        "DISPLAY BOTH",      "LAPS 12",    "RECORD SR row=1 entry=\"12\" laps=0007 time=\"00:01:05.250\"",
        "RECORD F flag=RED", "FLAG GREEN", "DQ 45",
        "CLEAR DQ",
    };
    for (qsizetype cut1 = 0; cut1 <= stream.size(); ++cut1) {
        for (qsizetype cut2 = cut1; cut2 <= stream.size(); cut2 += 7) {
            SignDecoder decoder;
            QStringList got = texts(decoder.feed(stream.left(cut1)));
            got += texts(decoder.feed(stream.mid(cut1, cut2 - cut1)));
            got += texts(decoder.feed(stream.mid(cut2)));
            ASSERT_EQ(got, expected) << "cuts at " << cut1 << " and " << cut2;
        }
    }

    SignDecoder decoder;
    EXPECT_TRUE(decoder.feed("#L,").isEmpty());
    EXPECT_EQ(decoder.pending(), QByteArray("#L,"));
    EXPECT_TRUE(decoder.feed("12").isEmpty());
    EXPECT_EQ(texts(decoder.feed("\r")), QStringList{"LAPS 12"});
    EXPECT_TRUE(decoder.pending().isEmpty());
}

TEST(SignDecoder, OnlyTheLfRightAfterACrIsSwallowed)
{
    SignDecoder decoder;
    // A second LF, or a LF that follows no CR, is a byte of the next command.
    EXPECT_EQ(texts(decoder.feed("#L,1\r\n\n#L,2\r\n#L,3\r")),
              (QStringList{"LAPS 1", "UNKNOWN \"\\x0a#L,2\"", "LAPS 3"}));
    SignDecoder fresh;
    EXPECT_EQ(texts(fresh.feed("\n#L,4\r")), QStringList{"UNKNOWN \"\\x0a#L,4\""});
    // The LF of a CR LF split between two reads is still swallowed.
    EXPECT_EQ(texts(decoder.feed("#L,5\r")), QStringList{"LAPS 5"});
    EXPECT_EQ(texts(decoder.feed("\n#L,6\r")), QStringList{"LAPS 6"});
    // Two CRs in a row are an empty command between them.
    EXPECT_EQ(texts(decoder.feed("#L,7\r\r#L,8\r")), (QStringList{"LAPS 7", "UNKNOWN \"\"", "LAPS 8"}));
}

// Garbage never stops the decoding; a run without CR is bounded and reported once.
TEST(SignDecoder, SurvivesGarbageAndOverlongRuns)
{
    SignDecoder decoder;
    EXPECT_EQ(texts(decoder.feed("\x07\x1b[2J\r#L,12\r")), (QStringList{"UNKNOWN \"\\x07\\x1b[2J\"", "LAPS 12"}));
    EXPECT_EQ(decoder.board().laps, QByteArray("12"));

    const QByteArray junk(3 * SignDecoder::kMaxCommand, 'x');
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(decoder.feed(junk).isEmpty());
        EXPECT_LE(decoder.pending().size(), SignDecoder::kMaxCommand);
    }
    const QList<SignCommand> out = decoder.feed("yz\r#L,13\r");
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].kind, Kind::Unknown);
    EXPECT_TRUE(out[0].text.startsWith(
        QStringLiteral("UNKNOWN overlong command of %1 bytes starting \"xxx").arg(9 * SignDecoder::kMaxCommand + 2)))
        << out[0].text.toStdString();
    EXPECT_EQ(out[1].text, QStringLiteral("LAPS 13"));
}

TEST(SignDecoder, BoardFollowsTheCommands)
{
    SignDecoder decoder(10);
    const SignBoard& b = decoder.board();
    EXPECT_EQ(b.display, Display::Unset);
    EXPECT_EQ(b.brightness, 10);
    EXPECT_EQ(b.flag, Flag::None);
    ASSERT_EQ(b.rows.size(), 10);
    EXPECT_TRUE(b.lapsVisible() && b.timeVisible());

    decoder.feed("#D,BOTH\r#L,12\r#T,00:01:05.250\r");
    EXPECT_EQ(b.laps, QByteArray("12"));
    EXPECT_EQ(b.timeArea(), QByteArray("00:01:05.250"));
    EXPECT_FALSE(b.clockShown);

    // "#T" and "#C" share the time area; the later one shows.
    decoder.feed("#C,01:40\r");
    EXPECT_TRUE(b.clockShown);
    EXPECT_EQ(b.timeArea(), QByteArray("01:40"));
    decoder.feed("#T,00:01:39.900\r");
    EXPECT_EQ(b.timeArea(), QByteArray("00:01:39.900"));
    decoder.feed("#T,\r");
    EXPECT_EQ(b.timeArea(), QByteArray("01:40")) << "clearing the time uncovers the clock";
    decoder.feed("#C,\r");
    EXPECT_TRUE(b.timeArea().isEmpty());

    // Rows outside the board are ignored.
    decoder.feed("#P,3,123\r#P,10,9\r#P,11,x\r#P,0,y\r");
    EXPECT_EQ(b.rows[2], QByteArray("123"));
    EXPECT_EQ(b.rows[9], QByteArray("9"));
    EXPECT_EQ(b.rows.size(), 10);
    for (int i : {0, 1, 3, 4, 5, 6, 7, 8})
        EXPECT_TRUE(b.rows[i].isEmpty()) << "row " << i + 1;
    decoder.feed("#P,3,\r");
    EXPECT_TRUE(b.rows[2].isEmpty());

    // The Time Attack row shows car and time, one space apart; an entry with several commas
    // stays one entry.
    decoder.feed("#P,1,12,00:01:05.250\r");
    EXPECT_EQ(b.rows[0], QByteArray("12 00:01:05.250"));
    decoder.feed("#P,1,  ,  12:34    \r");
    EXPECT_EQ(b.rows[0], QByteArray("     12:34    "));
    decoder.feed("#P,2,A,B,C\r");
    EXPECT_EQ(b.rows[1], QByteArray("A,B,C"));
    decoder.feed("#P,\r");
    for (const QByteArray& r : b.rows)
        EXPECT_TRUE(r.isEmpty());

    const std::pair<const char*, Flag> flags[] = {
        {"#S,GREEN\r", Flag::Green},   {"#S,YELLOW\r", Flag::Yellow}, {"#S,RED\r", Flag::Red},
        {"#S,FINISH\r", Flag::Finish}, {"#S,WHITE\r", Flag::White},   {"#S,\r", Flag::None},
    };
    for (const auto& [bytes, flag] : flags) {
        decoder.feed(bytes);
        EXPECT_EQ(b.flag, flag) << bytes;
    }

    // Brightness outside 1 to 10 is decoded but not applied.
    decoder.feed("#B,7\r");
    EXPECT_EQ(b.brightness, 7);
    decoder.feed("#B,11\r#B,0\r");
    EXPECT_EQ(b.brightness, 7);
    decoder.feed("#B,1\r");
    EXPECT_EQ(b.brightness, 1);

    decoder.feed("d45\r");
    EXPECT_EQ(b.dq, QByteArray("45"));
    decoder.feed("0\r");
    EXPECT_TRUE(b.dq.isEmpty());

    // Records: the row gets the entry, the board the laps as a number and the time; a blank
    // record clears its row only.
    decoder.feed("$SR,2,\"12\",0007,\"00:01:05.250\",00000\r\n");
    EXPECT_EQ(b.rows[1], QByteArray("12"));
    EXPECT_EQ(b.laps, QByteArray("7"));
    EXPECT_EQ(b.timeArea(), QByteArray("00:01:05.250"));
    decoder.feed("$SR,2,\"   \",0,\"00:00:00.000\",00000\r\n");
    EXPECT_TRUE(b.rows[1].isEmpty());
    EXPECT_EQ(b.laps, QByteArray("7"));
    EXPECT_EQ(b.timeArea(), QByteArray("00:01:05.250"));
    decoder.feed("$F,99999,\"00:00:00\",\"00:00:00\",\"00:00:00\",\"RED\"\r\n");
    EXPECT_EQ(b.flag, Flag::Red);

    // Clear Board empties every field but keeps display mode and brightness.
    decoder.feed("#C,12:34\r#P,4,9\rd12\r#S,GREEN\r#R\r");
    EXPECT_TRUE(b.laps.isEmpty());
    EXPECT_TRUE(b.time.isEmpty());
    EXPECT_TRUE(b.clock.isEmpty());
    EXPECT_TRUE(b.dq.isEmpty());
    EXPECT_EQ(b.flag, Flag::None);
    for (const QByteArray& r : b.rows)
        EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(b.display, Display::Both);
    EXPECT_EQ(b.brightness, 1);

    // Unknown commands change nothing.
    decoder.feed("#L,5\r#X,1\r#S,BLUE\r");
    EXPECT_EQ(b.laps, QByteArray("5"));
    EXPECT_EQ(b.flag, Flag::None);

    decoder.reset();
    EXPECT_EQ(b.display, Display::Unset);
    EXPECT_TRUE(b.laps.isEmpty());
    EXPECT_EQ(b.rows.size(), 10);
}

TEST(SignDecoder, DisplayModeDecidesWhichFieldsShow)
{
    struct Case
    {
        const char* bytes;
        Display display;
        bool laps;
        bool time;
    };
    const Case cases[] = {
        {"#D,LAPS\r", Display::Laps, true, false},
        {"#D,TIME\r", Display::Time, false, true},
        {"#D,BOTH\r", Display::Both, true, true},
        {"#D,\r", Display::Off, false, false},
    };
    SignDecoder decoder;
    for (const Case& c : cases) {
        decoder.feed(c.bytes);
        EXPECT_EQ(decoder.board().display, c.display) << c.bytes;
        EXPECT_EQ(decoder.board().lapsVisible(), c.laps) << c.bytes;
        EXPECT_EQ(decoder.board().timeVisible(), c.time) << c.bytes;
    }
}
