#include "sign/LeadingDigits.h"
#include "controls/NumEdit.h"
#include "settings/PrivateRegKey.h"
#include "sign/SignFormat.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The console reads numbers out of text under several rules that share one digit scanner.
// Each row is a text on which some of the rules disagree; the columns are, in order: a feed
// position or typed feed port, a number field of a settings file record, the integer a
// typed sign setting or rate starts with, the numeric edit in its integer and decimal kinds,
// and the race time check before a time goes to the sign.
struct ReadCase
{
    QByteArray text;
    int digitsAtStart;
    std::uint32_t recordNumber;
    int intAtStart;
    bool completeInteger;
    bool completeDecimal;
    bool raceTime;
};

const ReadCase kReadCases[] = {
    {"12", 12, 12, 12, true, true, true},
    {"0007", 7, 7, 7, true, true, true},
    {"12abc", 12, 12, 12, false, false, true},
    {"12 ", 12, 12, 12, false, false, true},
    {" 12", 0, 0, 12, true, true, false},
    {"\t\n12", 0, 0, 12, true, true, false},
    {"-12", 0, 0, -12, true, true, true},
    {"+12", 0, 0, 12, true, true, false},
    {"-", 0, 0, 0, false, false, true},
    {"", 0, 0, 0, true, true, false},
    {".5", 0, 0, 0, false, true, true},
    {"5.", 5, 5, 5, false, true, false},
    {"1.2.3", 1, 1, 1, false, false, false},
    {"1e5", 1, 1, 1, false, true, true},
    {"1:12.345", 1, 1, 1, false, false, true},
    {"2147483647", INT_MAX, 2147483647u, INT_MAX, true, true, true},
    {"2147483648", INT_MAX, 2147483648u, INT_MAX, false, true, true},
    {"4294967296", INT_MAX, 4294967295u, INT_MAX, false, true, true},
    {"99999999999999999999", INT_MAX, 4294967295u, INT_MAX, false, true, true},
    {"-2147483648", 0, 0, INT_MIN, true, true, true},
    {"-2147483649", 0, 0, INT_MIN, false, true, true},
    {QByteArray("7\0", 2), 7, 7, 7, false, false, false},
};

std::string_view view(const QByteArray& text) { return {text.constData(), std::size_t(text.size())}; }

TEST(LeadingDigits, EachRuleReadsTheSameTextsItsOwnWay)
{
    for (const ReadCase& c : kReadCases) {
        const std::string shown = '"' + c.text.toStdString() + '"';
        EXPECT_EQ(digitsAtStart(view(c.text)), c.digitsAtStart) << shown;
        const CRegRecord record = CRegRecord::FromLine(c.text.toStdString() + ",Miscl,Baud," + c.text.toStdString());
        EXPECT_EQ(record.m_nRoot, c.recordNumber) << shown;
        EXPECT_EQ(record.m_nValue, c.recordNumber) << shown;
        EXPECT_EQ(LeadingInt(c.text), c.intAtStart) << shown;
        EXPECT_EQ(CNumEdit::IsCompleteNumber(QString::fromLatin1(c.text), 0), c.completeInteger) << shown;
        EXPECT_EQ(CNumEdit::IsCompleteNumber(QString::fromLatin1(c.text), 1), c.completeDecimal) << shown;
        EXPECT_EQ(IsNumericText(c.text), c.raceTime) << shown;
    }
}

TEST(LeadingDigits, ScannerReportsWhereTheRunEnds)
{
    const struct
    {
        std::string_view text;
        std::size_t from;
        std::size_t end;
        std::size_t count;
        std::uint64_t value;
    } cases[] = {
        {"ab123cd", 2, 5, 3, 123},
        {"ab123cd", 0, 0, 0, 0},
        {"123", 3, 3, 0, 0},
        {"99999", 0, 5, 5, 1000},
    };
    for (const auto& c : cases) {
        const DigitRun run = scanDigits(c.text, c.from, 1000);
        EXPECT_EQ(run.end, c.end) << c.text << " from " << c.from;
        EXPECT_EQ(run.count, c.count) << c.text << " from " << c.from;
        EXPECT_EQ(run.value, c.value) << c.text << " from " << c.from;
    }
}

} // namespace
