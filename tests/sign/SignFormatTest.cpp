// The text formats of the sign output: race times, the typed-time check, the leading-integer
// reading of laps and port numbers, and the record-form lines.

#include "sign/SignFormat.h"
#include "sign/RecordForm.h"

#include <QByteArrayList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One row of the formatting table. A row gives the whole expected text, so sign, padding, rounding
// and field widths are all checked by one comparison.
struct TimeCase
{
    double seconds;
    int decimals;
    const char* text;
};

TEST(FormatRaceTime, SplitsRoundsAndSigns)
{
    // Rounding comes first, on the total number of seconds: 59.9996 at 3 decimals becomes 60.000
    // and then splits into 00:01:00.000, where splitting first would leave a seconds field of 60.
    // Ties go away from zero: 65.25 is exact in binary, and at 1 decimal it must give 65.3, which
    // a round-half-to-even conversion would turn into 65.2.
    const TimeCase cases[] = {
        {0, 3, "00:00:00.000"},
        {65.25, 3, "00:01:05.250"},
        {99.999, 3, "00:01:39.999"},
        {100, 3, "00:01:40.000"},
        {3599.999, 3, "00:59:59.999"},
        {3600, 3, "01:00:00.000"},
        {3700, 3, "01:01:40.000"},
        {5999, 3, "01:39:59.000"},
        {6000, 3, "01:40:00.000"},
        {-5, 3, "-00:00:05.000"},
        {-3725.5, 3, "-01:02:05.500"},
        // Rounded before splitting: the carry reaches the minutes and the hours.
        {59.9996, 3, "00:01:00.000"},
        {59.9994, 3, "00:00:59.999"},
        {3599.9999, 3, "01:00:00.000"},
        {-59.9996, 3, "-00:01:00.000"},
        // A negative time that rounds to zero keeps its sign.
        {-0.0004, 3, "-00:00:00.000"},
        // The number of decimals; anything but 0, 1 and 2 means 3.
        {65.25, 0, "00:01:05"},
        {65.5, 0, "00:01:06"},
        {59.6, 0, "00:01:00"},
        {65.25, 1, "00:01:05.3"},
        {59.96, 1, "00:01:00.0"},
        {65.256, 2, "00:01:05.26"},
        {59.996, 2, "00:01:00.00"},
        {65.25, 7, "00:01:05.250"},
        {65.25, -1, "00:01:05.250"},
        // Hours widen instead of wrapping.
        {360000, 3, "100:00:00.000"},
        {3600.0 * 1e6, 3, "1000000:00:00.000"},
    };
    for (const TimeCase& c : cases)
        EXPECT_EQ(FormatRaceTime(c.seconds, c.decimals), QByteArray(c.text))
            << c.seconds << " s, " << c.decimals << " decimals";
}

TEST(FormatRaceTime, HugeAndNonFiniteValuesStaySound)
{
    // Far beyond any race, yet a well-formed time: every field is digits, the seconds below 60.
    const QByteArray huge = FormatRaceTime(1e300, 3);
    // An empty result is the answer for values without a time, so the test stops here before it
    // takes the text apart.
    ASSERT_FALSE(huge.isEmpty());
    // A double of this size has no fractional part, so the decimals can only be zeros.
    EXPECT_TRUE(huge.endsWith(".000")) << huge.constData();
    const QList<QByteArray> parts = huge.split(':');
    // Fatal because the next two checks index the parts.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_LT(parts[1].toInt(), 60);
    // The hours are left unconverted: 1e300 / 3600 is about 2.8e296, far too large for an int.
    EXPECT_LT(parts[2].toDouble(), 60.0);

    // Infinities and NaN cannot be split into fields. The formatter answers with an empty array
    // instead of a text a caller might send.
    EXPECT_TRUE(FormatRaceTime(std::numeric_limits<double>::infinity(), 3).isEmpty());
    EXPECT_TRUE(FormatRaceTime(-std::numeric_limits<double>::infinity(), 3).isEmpty());
    EXPECT_TRUE(FormatRaceTime(std::nan(""), 3).isEmpty());
}

TEST(IsNumericText, AcceptsWhatTheSignCanTake)
{
    struct Case
    {
        // A byte array rather than a C string, so that a case can carry a NUL with its length
        // given explicitly.
        QByteArray text;
        bool numeric;
    };
    // The rule the cases pin down: the first character is a digit, a minus or a point; what
    // follows up to the first point is not examined, NUL excepted; after that point there must be
    // one or more characters, digits without exception. So "12abc" passes for want of a point,
    // while "12a." fails because nothing follows it.
    const Case cases[] = {
        {"12.5", true},
        {"-3", true},
        {".5", true},
        {"7", true},
        {"-", true}, // a lone minus reads as 0
        {"-.5", true},
        {"0.000", true},
        {"12abc", true}, // before the first point nothing is looked at
        {"1-2", true},
        {"7 ", true},
        {"1e5", true},
        {"", false},
        {".", false},
        {"5.", false},
        {"1.2.3", false},
        {"1.2x", false},
        {"x1", false},
        {" 5", false},
        {"+5", false},
        {"..5", false},
        {"12a.", false},
        {"-.", false},
        // A NUL would end the number early when it is read.
        {QByteArray("1\0junk", 6), false},
        {QByteArray("12.5\0", 5), false},
    };
    // The message prints as a C string, so a case with a NUL shows only the part before it.
    for (const Case& c : cases)
        EXPECT_EQ(IsNumericText(c.text), c.numeric) << '"' << c.text.constData() << '"';
}

TEST(IsNumericText, RefusesTextsOverNinetyNineCharacters)
{
    // The bound counts every character, point included: "1." with 97 digits makes 99 and passes,
    // with 98 it makes 100 and fails.
    const QByteArray ninetyNine(99, '7');
    EXPECT_TRUE(IsNumericText(ninetyNine));
    EXPECT_FALSE(IsNumericText(ninetyNine + "7"));
    EXPECT_FALSE(IsNumericText("1." + QByteArray(98, '5')));
    EXPECT_TRUE(IsNumericText("1." + QByteArray(97, '5')));
}

TEST(RaceTimeSeconds, ReadsTheLeadingNumberInAnyLocale)
{
    struct Case
    {
        QByteArray text;
        bool ok;
        double seconds;
    };
    // The number is read as far as it goes, so "12abc" gives 12, and an empty text or a lone minus
    // gives 0 and still succeeds. Refused are results that are not finite: "1e400" is beyond a
    // double, and "-inf" and "-nan" begin with a permitted minus but are words the standard
    // conversion would accept.
    const Case cases[] = {
        {"65.25", true, 65.25}, {"-5", true, -5},    {".5", true, 0.5},  {"-", true, 0},
        {"12abc", true, 12},    {"1e3", true, 1000}, {"7 ", true, 7},    {"", true, 0},
        {"1e400", false, 0},    {"-inf", false, 0},  {"-nan", false, 0},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a call that reports success without storing a value is caught.
        double v = -1;
        EXPECT_EQ(RaceTimeSeconds(c.text, v), c.ok) << c.text.constData();
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.seconds) << c.text.constData();
        }
    }
}

// What an operator types for a time reads as that time, and nothing else reads at all: no
// text is cut short or read in part.
TEST(ReadRaceTime, ReadsSecondsMinutesAndHoursAndNothingElse)
{
    struct Case
    {
        QByteArray text;
        bool ok;
        double seconds;
    };
    // Stricter than RaceTimeSeconds, which takes "12abc" as 12. An exponent is allowed in plain
    // seconds but not beside a colon. Fields after the first colon need two digits and must stay
    // below 60; the first field may be larger, so "90:00" is 5400. A minus covers the whole time:
    // "-1:05" is -(60 + 5) = -65, not -55. The leading field may have 15 digits, and 16 are
    // refused.
    const Case cases[] = {
        // Seconds, as always.
        {"65.3", true, 65.3},
        {"0", true, 0},
        {".5", true, 0.5},
        {"-5", true, -5},
        {"-.5", true, -0.5},
        {"90.000", true, 90},
        {"360000", true, 360000},
        {"1e3", true, 1000},
        {"1E3", true, 1000},
        {"2e-3", true, 0.002},
        {"1.5e+3", true, 1500},
        // m:ss and h:mm:ss.
        {"12:30", true, 750},
        {"1:05.3", true, 65.3},
        {"0:59.999", true, 59.999},
        {"90:00", true, 5400},
        {"1:01:05", true, 3665},
        {"2:00:00.25", true, 7200.25},
        {"1:59:59.999", true, 7199.999},
        {"100:00:00", true, 360000},
        {"-1:05", true, -65},
        {"999999999999999:00", true, 59999999999999940.0},
        // Not a time: refused whole.
        {"", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"5.", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"e3", false, 0},
        {"1e3.5", false, 0},
        {"1:05e3", false, 0},
        {"1e400", false, 0},
        {"12:3O", false, 0},
        {"12abc", false, 0},
        {"7 ", false, 0},
        {" 7", false, 0},
        {"+7", false, 0},
        {"1.2.3", false, 0},
        {"1,5", false, 0},
        {"1:5", false, 0},
        {"1:60", false, 0},
        {"1:60:00", false, 0},
        {"1:00:60", false, 0},
        {"1:05:", false, 0},
        {":30", false, 0},
        {"1::05", false, 0},
        {"1:00:00:00", false, 0},
        {"1:05.", false, 0},
        {"1.5:00", false, 0},
        {"12:30x", false, 0},
        {"--5", false, 0},
        {"1000000000000000:00", false, 0},
        {QByteArray("1:05\0junk", 9), false, 0},
        {QByteArray("65\0", 3), false, 0},
    };
    for (const Case& c : cases) {
        double v = -1;
        EXPECT_EQ(ReadRaceTime(c.text, v), c.ok) << '"' << c.text.constData() << '"';
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.seconds) << '"' << c.text.constData() << '"';
        }
    }
}

// A time typed in minutes goes to the sign exactly as the same time typed in seconds; a time
// typed in seconds exactly as before.
TEST(ReadRaceTime, MinutesReadAsTheSameSecondsAndSecondsAsBefore)
{
    // Several pairs lie on or near a rounding step of the third decimal, where a difference in the
    // last bit could change the text sent. "-0:05" checks that the minus survives a minutes field
    // of zero.
    const QByteArrayList same[] = {
        {"1:05.3", "65.3"}, {"1:39.9995", "99.9995"}, {"0:59.9996", "59.9996"}, {"1:00:00.0005", "3600.0005"},
        {"-0:05", "-5"},
    };
    for (const QByteArrayList& pair : same) {
        // Different starting values, so two calls that store nothing do not compare as equal.
        double a = -1, b = -2;
        ASSERT_TRUE(ReadRaceTime(pair[0], a)) << pair[0].constData();
        ASSERT_TRUE(ReadRaceTime(pair[1], b)) << pair[1].constData();
        // Exact equality on purpose: adding 60 and 39.9995 could miss the double nearest to
        // 99.9995 by one bit, and a tolerant comparison would hide that.
        EXPECT_EQ(a, b) << pair[0].constData();
    }
    // For plain seconds both readers must return the identical double, so these texts are ones
    // that both accept.
    for (const char* text : {"65.25", "99.999", "-5", ".5", "0.1", "5999", "3599.9999", "1e5", "-.5"}) {
        double before = -1, now = -2;
        ASSERT_TRUE(RaceTimeSeconds(text, before));
        ASSERT_TRUE(ReadRaceTime(text, now)) << text;
        EXPECT_EQ(now, before) << text;
    }
    // The length bound stays where it was.
    double v = 0;
    EXPECT_TRUE(ReadRaceTime(QByteArray(99, '7'), v));
    EXPECT_FALSE(ReadRaceTime(QByteArray(100, '7'), v));
}

TEST(LapsCutNote, OnlyLeadingZerosMayBeCutOffUnsaid)
{
    struct Case
    {
        QByteArray laps;
        int digits;
        const char* note;
    };
    // The sign keeps the last digits, so what is lost comes off the front. "0230" on 3 digits
    // loses a zero and needs no note; "1230" loses the 1 and gets one. A digit count of zero or
    // less gives no note either.
    const Case cases[] = {
        {"230", 3, ""},
        {"0230", 3, ""},
        {"00007", 1, ""},
        {"99", 2, ""},
        {"", 3, ""},
        {"1230", 4, ""},
        {"1230", 0, ""},
        {"1230", -2, ""},
        {"1230", 3, "The sign shows 3 lap digits: 1230 goes out as 230."},
        {"123", 2, "The sign shows 2 lap digits: 123 goes out as 23."},
        {"100", 2, "The sign shows 2 lap digits: 100 goes out as 00."},
        {"10", 1, "The sign shows 1 lap digit: 10 goes out as 0."},
        {"12345", 4, "The sign shows 4 lap digits: 12345 goes out as 2345."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LapsCutNote(c.laps, c.digits), QByteArray(c.note))
            << '"' << c.laps.constData() << "\" on " << c.digits;
}

TEST(LeadingInt, ReadsLikeTheStandardConversionWithoutOverflow)
{
    struct Case
    {
        QByteArray text;
        int value;
    };
    // Leading blanks and one sign are skipped, reading stops at the first other character, and a
    // text without digits gives 0. Values out of range stop at the limits of int instead of
    // wrapping.
    const Case cases[] = {
        {"12", 12},
        {"0007", 7},
        {"  42x", 42},
        {"-3", -3},
        {"+8", 8},
        {"", 0},
        {"abc", 0},
        {"10 ", 10},
        {"2147483647", 2147483647},
        {"99999999999999999999", 2147483647},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeadingInt(c.text), c.value) << '"' << c.text.constData() << '"';
}

TEST(RecordForm, PositionRecordsAreByteExact)
{
    // The laps are padded to at least four digits and not cut, so 12345 keeps five. A minus comes
    // on top of the padding: -5 becomes -0005. The time is copied as given, without reformatting.
    EXPECT_EQ(PositionRecord(1, "12", 7, "00:01:05.250"), QByteArray("$SR,1,\"12\",0007,\"00:01:05.250\",00000\r\n"));
    EXPECT_EQ(PositionRecord(5, "9", 12345, "1:02.5"), QByteArray("$SR,5,\"9\",12345,\"1:02.5\",00000\r\n"));
    EXPECT_EQ(PositionRecord(2, "", 0, "00:00:00.000"), QByteArray("$SR,2,\"\",0000,\"00:00:00.000\",00000\r\n"));
    EXPECT_EQ(PositionRecord(3, "7", -5, "x"), QByteArray("$SR,3,\"7\",-0005,\"x\",00000\r\n"));
    // A blank row differs from an empty entry: three spaces between the quotes and a single 0 for
    // the laps, which is the form the decoder recognises as blank.
    EXPECT_EQ(BlankPositionRecord(1), QByteArray("$SR,1,\"   \",0,\"00:00:00.000\",00000\r\n"));
    EXPECT_EQ(BlankPositionRecord(12), QByteArray("$SR,12,\"   \",0,\"00:00:00.000\",00000\r\n"));
}

// The sign's clock holds two digits of hours, counted as the time is rounded for it.
TEST(RaceTimeFitsSign, UpToNinetyNineHoursFiftyNineEitherSideOfZero)
{
    // The limit applies after rounding to thousandths: 359999.999 is still 99:59:59.999, but
    // 359999.9996 rounds to 360000.000, which is 100 hours.
    const std::pair<double, bool> cases[] = {
        {0, true},
        {-5, true},
        {359999.999, true},
        {-359999.999, true},
        {359999.9996, false},
        {360000, false},
        {-360000, false},
        {1e9, false},
        {std::numeric_limits<double>::infinity(), false},
        {std::nan(""), false},
    };
    for (const auto& [seconds, fits] : cases)
        EXPECT_EQ(RaceTimeFitsSign(seconds), fits) << seconds;
    double v = 0;
    // 99 * 3600 + 59 * 60 + 59 = 359999, inside the limit.
    EXPECT_TRUE(ReadSignRaceTime("99:59:59", v));
    EXPECT_EQ(v, 359999.0);
    EXPECT_FALSE(ReadSignRaceTime("100:00:00", v)) << "a time, but not one the sign can show";
    EXPECT_FALSE(ReadSignRaceTime("12:3O", v));
}

// A control character in the entry or the time cannot end the record early.
TEST(RecordForm, NoControlCharacterInEntryOrTime)
{
    // Each control character is replaced by one question mark, so the length stays the same. The
    // high byte E9 is no control character and passes unchanged.
    EXPECT_EQ(PositionRecord(4, "\xe9\n", 1, "1:0\r"), QByteArray("$SR,4,\"\xe9?\",0001,\"1:0?\",00000\r\n"));
}

TEST(RecordForm, OnlyGreenYellowAndRedHaveFlagRecords)
{
    EXPECT_EQ(FlagRecord(1), QByteArray("$F,99999,\"00:00:00\",\"00:00:00\",\"00:00:00\",\"GREEN\"\r\n"));
    EXPECT_EQ(FlagRecord(2), QByteArray("$F,99999,\"00:00:00\",\"00:00:00\",\"00:00:00\",\"YELLOW\"\r\n"));
    EXPECT_EQ(FlagRecord(3), QByteArray("$F,99999,\"00:00:00\",\"00:00:00\",\"00:00:00\",\"RED\"\r\n"));
    // Codes 4 and 5 do have a "#S" command, FINISH and WHITE, but no record. An empty result tells
    // the caller that there is nothing to send.
    for (int code : {0, 4, 5, 6, -1})
        EXPECT_TRUE(FlagRecord(code).isEmpty()) << code;
}

} // namespace
