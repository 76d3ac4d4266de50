// The sign commands as bytes: the three forms a typed race time takes by size, and the edge
// cases of the builders (an empty field clears it; a code without a command gives nothing,
// which the console does not send).

#include "sign/SignCommands.h"
#include "sign/SignText.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

struct RaceTimeCase
{
    double seconds;
    const char* command;
};

TEST(SignCommands, RaceTimeFormBySize)
{
    const RaceTimeCase cases[] = {
        {0, "#T,00:00:00.000\r"},
        {-1.5, "#T,-00:00:01.500\r"},
        {99.999, "#T,00:01:39.999\r"},
        // Past 99.999 s the clock field: minutes counted on past the hour.
        {100, "#C,01:40\r"},
        {3700, "#C,61:40\r"},
        {5999, "#C,99:59\r"},
        // Past 5999 s hours and minutes, up to the 99:59 the field holds.
        {6000, "#C,01:40\r"},
        {359999.999, "#C,99:59\r"},
        // 100 hours and more have no command: cut to the field they would read "#C,100:0" and,
        // for 1e9 s, "#C,27777".
        {359999.9996, ""},
        {360000, ""},
        {1e9, ""},
        {-360000, ""},
        {std::numeric_limits<double>::infinity(), ""},
    };
    for (const RaceTimeCase& c : cases)
        EXPECT_EQ(raceTimeCommand(c.seconds), QByteArray(c.command)) << c.seconds;
}

TEST(SignCommands, EmptyFieldsAndCodesWithoutCommand)
{
    const std::pair<QByteArray, const char*> cases[] = {
        {lapsCommand({}), "#L,\r"},
        {runningTimeCommand({}), "#T,\r"},
        {clockCommand({}), "#C,\r"},
        {displayCommand(MODE_OFF), "#D,\r"},
        {displayCommand(MODE_TIME_ATTACK), ""},
        {flagCommand(FLAG_NONE), ""},
        {flagCommand(FLAG_WHITE), "#S,WHITE\r"},
        {clearFlagCommand(), "#S,\r"},
        {positionCommand(3, {}), "#P,3,\r"},
        {clearPositionsCommand(), "#P,\r"},
        {timeAttackCommand("  ", "  09:05    "), "#P,1,  ,  09:05    \r"},
        {dqCommand("12"), "d12\r"},
        {clearDqCommand(), "0\r"},
    };
    for (const auto& [built, expected] : cases)
        EXPECT_EQ(built, QByteArray(expected));
}

// What the sign can show: the printable characters of Latin-1, one byte each. UTF-8 text (one
// character however many bytes) becomes those bytes, single-byte text (the feed's Windows-1252)
// stays as it came; anything else is one "?" per character, and nothing in the result can end
// a command or be half a character.
TEST(SignText, TheSignsLatin1AndOneReplacementPerCharacter)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", ""},
        {"12 ~a,Z", "12 ~a,Z"},
        {"\xc3\xa9\xc3\xbc\xf0\x9f\x98\x80", "\xe9\xfc?"}, // UTF-8 e-acute, u-umlaut, a 4-byte emoji
        {"\xc3\xa9\xc3\xbc\xf0", "\xe9\xfc?"},             // the emoji cut after its first byte
        {"\xc3\xa9\xc3\xbc\xf0\x9f\x98", "\xe9\xfc?"},     // ... or its third
        {"J\xe9r", "J\xe9r"},                              // Windows-1252 from the feed, as it came
        {"Caf\xe9", "Caf\xe9"},                            // a last byte that could start UTF-8 is Latin-1 alone
        {"\xe2\x82\xac"
         "5",
         "?5"}, // the euro sign in UTF-8: not in Latin-1
        {"\x80"
         "5\x92",
         "?5?"},                                   // Windows-1252's euro and quote: control codes in Latin-1
        {"\xc2\xa0\xc2\x85\xc3\xbf", "\xa0?\xff"}, // UTF-8 U+00A0, U+0085 (a control), U+00FF
        {"\xc3\xa9\xc3", "\xe9?"},                 // a 2-byte character cut at the end
        {"\xc3\xa9"
         "a\xc3"
         "b",
         "\xc3\xa9"
         "a\xc3"
         "b"},                                      // broken UTF-8 in the middle: single bytes
        {"\xc0\x80\xed\xa0\x80", "\xc0?\xed\xa0?"}, // over-long and surrogate forms are no UTF-8
        {"12\r#R", "12?#R"},
        {QByteArray("a\0b", 3), "a?b"},
        {"\t\n\x7f\x1b", "????"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(signText(text), shown) << text.toHex().constData();
}

// The builders' own guard: a field given to a command without signText can still not end the
// command or carry a control character; what signText gives passes it unchanged.
TEST(SignText, EveryTextFieldOfEveryCommandStaysOneCommand)
{
    const QByteArray odd = "7\xe9\r\n\x85";
    const std::pair<QByteArray, QByteArray> cases[] = {
        {lapsCommand(odd), "#L,7\xe9???\r"},
        {runningTimeCommand(odd), "#T,7\xe9???\r"},
        {clockCommand(odd), "#C,7\xe9???\r"},
        {positionCommand(2, odd), "#P,2,7\xe9???\r"},
        {timeAttackCommand(odd, odd), "#P,1,7\xe9???,7\xe9???\r"},
        {dqCommand(odd), "d7\xe9???\r"},
    };
    for (const auto& [built, expected] : cases)
        EXPECT_EQ(built, expected);
    const QByteArray texts[] = {"\xc3\xa9\xf0\x9f\x98\x80", "J\xe9r\x92", "12\r"};
    for (const QByteArray& text : texts)
        EXPECT_EQ(signBytes(signText(text)), signText(text)) << text.toHex().constData();
}

} // namespace
