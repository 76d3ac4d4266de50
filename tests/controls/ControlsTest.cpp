#include "controls/LedButton.h"
#include "controls/NumEdit.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// ---- Status lamp ----

struct Lamp : ::testing::Test {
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

struct NumEdit : ::testing::Test {
    CNumEdit edit;
    void type(const char* text) { QTest::keyClicks(&edit, QString::fromLatin1(text)); }
};

TEST_F(NumEdit, CompleteNumberRule)
{
    struct Case {
        const char* text;
        int kind;
        bool kept;
    };
    const Case cases[] = {
        {"", 1, true},         {"72.5", 1, true},    {"1.", 1, true},      {".5", 1, true},
        {"-3", 1, true},       {"  7", 1, true},     {"+7", 1, true},      {"1e5", 1, true},
        {"1.5E-3", 1, true},   {"0.000", 1, true},   {"-", 1, false},      {".", 1, false},
        {"1 ", 1, false},      {"1:12.345", 1, false}, {"1e", 1, false},   {"1.2.3", 1, false},
        {"1e999", 1, false},   {"abc", 1, false},    {"12", 0, true},      {"-2147483648", 0, true},
        {"2147483648", 0, false}, {"1.5", 0, false}, {"", 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CNumEdit::IsCompleteNumber(QString::fromLatin1(c.text), c.kind), c.kept)
            << '"' << c.text << "\" kind " << c.kind;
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
