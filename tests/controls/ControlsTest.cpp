#include "CommaLocale.h"
#include "controls/LedButton.h"
#include "controls/NumEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// ---- Status lamp ----

struct Lamp : ::testing::Test
{
    CLedButton led;
    void SetUp() override
    {
        led.SetLedIcons(141, 142);
        led.SetFallbackTimer(7002, 125, 0);
    }
};

TEST_F(Lamp, SwitchingOnStartsTheFallbackAndItsTickTurnsTheLampOff)
{
    led.SetLedState(1);
    EXPECT_EQ(led.GetLedState(), 1u);
    EXPECT_TRUE(led.IsFallbackRunning());
    led.DeliverTimer(7002);
    EXPECT_EQ(led.GetLedState(), 0u);
    EXPECT_FALSE(led.IsFallbackRunning());
}

TEST_F(Lamp, TicksOfOtherTimersChangeNothing)
{
    led.SetLedState(1);
    led.DeliverTimer(7004);
    EXPECT_EQ(led.GetLedState(), 1u);
    EXPECT_TRUE(led.IsFallbackRunning());
}

TEST_F(Lamp, SameStateNeitherRepaintsNorRestarts)
{
    led.SetLedState(1);
    const int repaints = led.RepaintCount();
    led.SetLedState(1);
    led.SetLedState(1);
    EXPECT_EQ(led.RepaintCount(), repaints);
    EXPECT_EQ(led.GetLedState(), 1u);
}

TEST_F(Lamp, OffWhileLitIsImmediateAndStopsTheTimer)
{
    led.SetLedState(1);
    led.SetLedState(0);
    EXPECT_EQ(led.GetLedState(), 0u);
    EXPECT_FALSE(led.IsFallbackRunning());
}

TEST_F(Lamp, StateBeyondTheTableKeepsTheStateButRestartsTheTimer)
{
    led.SetLedState(1);
    led.DeliverTimer(7002);
    led.SetLedState(1);
    const int repaints = led.RepaintCount();
    led.SetLedState(5);
    EXPECT_EQ(led.GetLedState(), 1u);
    EXPECT_TRUE(led.IsFallbackRunning());
    EXPECT_EQ(led.RepaintCount(), repaints + 1);
}

TEST_F(Lamp, RealTimerReturnsTheLampToRest)
{
    led.SetLedState(1);
    // Behaviour, not speed: the lamp's own timer turns it off well within two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return led.GetLedState() == 0; }, 2000));
}

TEST(LampWithoutTimer, KeepsItsStateUntilTold)
{
    CLedButton dq;
    dq.SetLedIcons(141, 165);
    dq.SetLedState(1);
    EXPECT_FALSE(dq.IsFallbackRunning());
    dq.DeliverTimer(7002);
    EXPECT_EQ(dq.GetLedState(), 1u);
    dq.SetLedState(0);
    EXPECT_EQ(dq.GetLedState(), 0u);
}

TEST(LampTimer, NewFallbackSettingsStopARunningTimer)
{
    CLedButton led;
    led.SetFallbackTimer(7004, 125, 0);
    led.SetLedState(1);
    ASSERT_TRUE(led.IsFallbackRunning());
    led.SetFallbackTimer(7004, 200, 0);
    EXPECT_FALSE(led.IsFallbackRunning());
    EXPECT_EQ(led.FallbackPeriod(), 200u);
}

// ---- Numeric edit ----

struct NumEdit : ::testing::Test
{
    CNumEdit edit;
    void type(const char* text) { QTest::keyClicks(&edit, QString::fromLatin1(text)); }
};

struct CompleteNumberCase
{
    QByteArray text;
    int kind;
    bool kept;
};
const CompleteNumberCase kCompleteNumberCases[] = {
    {"", 1, true},
    {"72.5", 1, true},
    {"1.", 1, true},
    {".5", 1, true},
    {"-3", 1, true},
    {"  7", 1, true},
    {"+7", 1, true},
    {"1e5", 1, true},
    {"1.5E-3", 1, true},
    {"0.000", 1, true},
    {"-", 1, false},
    {".", 1, false},
    {"1 ", 1, false},
    {"1:12.345", 1, false},
    {"1e", 1, false},
    {"1.2.3", 1, false},
    {"1e999", 1, false},
    {"abc", 1, false},
    {"12", 0, true},
    {"-2147483648", 0, true},
    {"2147483648", 0, false},
    {"1.5", 0, false},
    {"", 0, true},
    // The whole text counts: nothing may hide behind a NUL.
    {QByteArray("1\0junk", 6), 1, false},
    {QByteArray("7\0", 2), 0, false},
    {QByteArray("\0", 1), 1, false},
    // Overflow is judged on the number as written, with a point whatever the locale.
    {"1.5e999", 1, false},
    {"-1.5e309", 1, false},
    {"1.5e-999", 1, true},
    {"1,5", 1, false},
};

void expectCompleteNumberRule(const char* where)
{
    for (const CompleteNumberCase& c : kCompleteNumberCases)
        EXPECT_EQ(CNumEdit::IsCompleteNumber(QString::fromLatin1(c.text), c.kind), c.kept)
            << '"' << c.text.toStdString() << "\" kind " << c.kind << ' ' << where;
}

TEST_F(NumEdit, CompleteNumberRule) { expectCompleteNumberRule("in the C locale"); }

TEST_F(NumEdit, CompleteNumberRuleIsTheSameWithADecimalComma)
{
    CommaLocale german;
    if (!german.Usable())
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    expectCompleteNumberRule("with a decimal comma");
}

TEST_F(NumEdit, PastedTextWithANulIsRefusedWhole)
{
    edit.setText("2");
    QGuiApplication::clipboard()->setText(QString::fromLatin1(QByteArray("1\0junk", 6)));
    edit.selectAll();
    edit.paste();
    EXPECT_EQ(edit.text(), "2");
}

TEST_F(NumEdit, TypingANumberIsAcceptedCharacterByCharacter)
{
    type("72.5");
    EXPECT_EQ(edit.text(), "72.5");
    EXPECT_EQ(edit.m_strLastGood, "72.5");
}

TEST_F(NumEdit, RefusedCharacterPutsBackTextAndCaret)
{
    for (const char* bad : {":", "a", " "}) {
        edit.setText("1");
        edit.setCursorPosition(1);
        type(bad);
        EXPECT_EQ(edit.text(), "1") << bad;
        EXPECT_EQ(edit.cursorPosition(), 1) << bad;
    }
}

TEST_F(NumEdit, SignOrPointAloneIsRefused)
{
    type("-");
    EXPECT_EQ(edit.text(), "");
    type(".");
    EXPECT_EQ(edit.text(), "");
}

TEST_F(NumEdit, RefusalRestoresTheSelection)
{
    edit.setText("123");
    edit.setSelection(1, 1);
    type("x");
    EXPECT_EQ(edit.text(), "123");
    EXPECT_EQ(edit.selectionStart(), 1);
    EXPECT_EQ(edit.selectedText(), "2");
}

TEST_F(NumEdit, TextFromCodeIsJudgedToo)
{
    edit.setText("1:12.345");
    EXPECT_EQ(edit.text(), "");
    edit.setText("0.000");
    EXPECT_EQ(edit.text(), "0.000");
    edit.setText("12:00");
    EXPECT_EQ(edit.text(), "0.000");
}

TEST_F(NumEdit, BackspaceIsJudgedAfterTheChange)
{
    edit.setText("1.5");
    edit.setCursorPosition(3);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "1.");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "1");
}

TEST_F(NumEdit, IntegerKindRefusesAFraction)
{
    edit.m_nNumberKind = 0;
    type("12.5");
    EXPECT_EQ(edit.text(), "125");
}

} // namespace
