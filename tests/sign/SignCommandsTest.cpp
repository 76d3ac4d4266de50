// The sign commands as bytes: the three forms a typed race time takes by size, and the edge
// cases of the builders (an empty field clears it; a code without a command gives nothing,
// which the console does not send).

#include "sign/SignCommands.h"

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
        // Past 5999 s hours and minutes, cut to the five characters of the field.
        {6000, "#C,01:40\r"},
        {360000, "#C,100:0\r"},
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

} // namespace
