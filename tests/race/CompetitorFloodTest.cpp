// The competitor table, fed through the race console, against a feed that announces ever new
// competitors or fields of any length: it stays bounded, and every lookup within the bounds
// works.
#include "race/RaceModelSupport.h"

#include <gtest/gtest.h>

namespace {

// What the table's entries hold on to: each entry, its index slot and its text as allocated.
std::size_t TableBytes(const CCompetitorTable& table)
{
    std::size_t bytes = 0;
    for (const T_MapTable& e : table.Entries())
        bytes += sizeof e + sizeof(QByteArray) + sizeof(int) +
                 std::size_t(e.strRegNo.capacity() + e.strCarNo.capacity() + e.strLapTime.capacity());
    return bytes;
}

QByteArray Announcement(const QByteArray& reg, const QByteArray& car)
{
    return "$A,\"" + reg + "\",\"" + car + "\",1,\"Ann\",\"Lee\",\"\",0";
}

// A number of the flood, padded with its own digits to the given length.
QByteArray FloodNumber(int i, qsizetype length)
{
    QByteArray n = QByteArray::number(i) + "-";
    return n.leftJustified(length, 'x');
}

struct Flood
{
    const char* name;
    qsizetype fieldLength;
};

class CompetitorFlood : public ::testing::TestWithParam<Flood>
{};

TEST_P(CompetitorFlood, HundredThousandDistinctAnnouncementsStayBounded)
{
    const qsizetype length = GetParam().fieldLength;
    ConsoleModel m;
    m.console.feedLine(Announcement("1", "7"));
    constexpr int kFlood = 100000;
    for (int i = 0; i < kFlood; ++i)
        m.console.feedLine(Announcement(FloodNumber(i, length), FloodNumber(i, length)));

    // Unbounded, the flood holds 20 MB with fields of 32 bytes and 400 MB with 2,000 bytes.
    EXPECT_LT(TableBytes(m.console.state().m_arrMapTable), std::size_t(8) << 20);
    EXPECT_LE(m.console.state().m_arrMapTable.GetSize(), CCompetitorTable::MaxCompetitors);

    // The competitor announced before the flood keeps its car number and takes lap times.
    EXPECT_EQ(m.console.findCarNo("1"), "7");
    m.console.feedLine("$J,\"1\",\"00:01:31.002\",\"00:10:00.000\"");
    EXPECT_EQ(m.console.findLapTime("1"), "00:01:31.002");
    // A flood number is known exactly when it was stored whole.
    for (const int i : {0, CCompetitorTable::MaxCompetitors - 2, CCompetitorTable::MaxCompetitors - 1, kFlood - 1}) {
        const QByteArray number = FloodNumber(i, length);
        const bool stored = length <= CCompetitorTable::MaxField && i < CCompetitorTable::MaxCompetitors - 1;
        EXPECT_EQ(m.console.findCarNo(number), stored ? number : QByteArray()) << "flood number " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CompetitorFlood,
                         ::testing::Values(Flood{"FieldsOf32Bytes", 32}, Flood{"FieldsOf2000Bytes", 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompetitorFields, ValuesPastTheFieldBoundAreDroppedNotCut)
{
    const QByteArray atBound(CCompetitorTable::MaxField, '4');
    const QByteArray pastBound = atBound + "1";
    ConsoleModel m;
    m.console.feedLine(Announcement(atBound, "7"));
    // A longer number sharing all the stored bytes is another competitor, unknown here.
    m.console.feedLine(Announcement(pastBound, "9"));
    m.console.feedLine(Announcement("5", QByteArray(CCompetitorTable::MaxField + 1, '8')));
    m.console.feedLine(Announcement("6", QByteArray(CCompetitorTable::MaxField, '8')));
    m.console.feedLine("$J,\"6\",\"00:01:31.002\",\"00:10:00.000\"");
    m.console.feedLine("$J,\"" + atBound + "\",\"00:01:32.003\",\"00:10:00.000\"");
    m.console.feedLine("$J,\"" + atBound + "\",\"" + QByteArray(CCompetitorTable::MaxField + 1, '0') + "\",\"0\"");

    const struct
    {
        QByteArray reg, car, lapTime;
    } expected[] = {
        {atBound, "7", ""}, // a lap time too long leaves it without one
        {pastBound, "", ""},
        {"5", "", ""},
        {"6", QByteArray(CCompetitorTable::MaxField, '8'), "00:01:31.002"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(m.console.findCarNo(e.reg), e.car) << e.reg.toStdString();
        EXPECT_EQ(m.console.findLapTime(e.reg), e.lapTime) << e.reg.toStdString();
    }
    EXPECT_EQ(m.console.state().m_arrMapTable.GetSize(), 2);
}

} // namespace
