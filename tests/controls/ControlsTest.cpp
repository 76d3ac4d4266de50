/*
 * Exercises the small input and display controls one at a time: a status lamp that falls back to a
 * rest state, an edit that refuses text that is no complete number, a race time edit that keeps
 * such text but marks it, and the flag helper on a bare line edit. The fixtures build a fresh
 * control for each test, so no state passes between tests. Timer ticks are mostly delivered by
 * hand and keys come through QTest, so the event loop has to run just where real timers, painting
 * or focus are under test.
 */
#include "CommaLocale.h"
#include "PaintCount.h"
#include "controls/FieldFlag.h"
#include "controls/LedButton.h"
#include "controls/NumEdit.h"
#include "controls/RaceTimeEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QImage>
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
        // Timer id 7002, a period of 125 ms, and 0 as the state to fall back to. The tests below
        // must deliver this same id for a tick to count.
        led.SetFallbackTimer(7002, 125, 0);
    }
};

TEST_F(Lamp, SwitchingOnStartsTheFallbackAndItsTickTurnsTheLampOff)
{
    led.SetLedState(1);
    EXPECT_EQ(led.GetLedState(), 1u);
    EXPECT_TRUE(led.IsFallbackRunning());
    // Hands the lamp its tick directly, so the test neither waits for the period nor depends on
    // the machine's speed.
    led.DeliverTimer(7002);
    EXPECT_EQ(led.GetLedState(), 0u);
    EXPECT_FALSE(led.IsFallbackRunning());
}

TEST_F(Lamp, TicksOfOtherTimersChangeNothing)
{
    led.SetLedState(1);
    // The id differs from the lamp's 7002, so the lamp must stay lit and its own period must keep
    // running.
    led.DeliverTimer(7004);
    EXPECT_EQ(led.GetLedState(), 1u);
    EXPECT_TRUE(led.IsFallbackRunning());
}

TEST_F(Lamp, SameStateNeitherRepaintsNorRestarts)
{
    led.SetLedState(1);
    // Counted after the first switch, which is a real change, so that the comparison below
    // measures the two repeated calls alone.
    const int repaints = led.RepaintCount();
    led.SetLedState(1);
    led.SetLedState(1);
    EXPECT_EQ(led.RepaintCount(), repaints);
    EXPECT_EQ(led.GetLedState(), 1u);
}

// A lamp held in its state (a stream of events that each light it) is not repainted, but its
// period starts over: it goes out one period after the last event.
TEST_F(Lamp, HoldingTheStateItShowsRestartsThePeriodWithoutARepaint)
{
    led.HoldLedState(1);
    EXPECT_EQ(led.GetLedState(), 1u);
    EXPECT_TRUE(led.IsFallbackRunning());
    const int repaints = led.RepaintCount();
    led.HoldLedState(1);
    led.HoldLedState(1);
    EXPECT_EQ(led.RepaintCount(), repaints);
    EXPECT_TRUE(led.IsFallbackRunning());
    led.DeliverTimer(7002);
    EXPECT_EQ(led.GetLedState(), 0u);
    EXPECT_EQ(led.RepaintCount(), repaints + 1);
    // Held in its rest state, the lamp has nothing to return to.
    led.HoldLedState(0);
    EXPECT_FALSE(led.IsFallbackRunning());
    EXPECT_EQ(led.RepaintCount(), repaints + 1);
}

TEST_F(Lamp, OffWhileLitIsImmediateAndStopsTheTimer)
{
    led.SetLedState(1);
    // State 0 is also the fallback state, so once it is set by hand the timer has nothing left to
    // do.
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
    // With two icons set, the valid states are 0 and 1. State 5 is not stored, but unlike a repeat
    // of the current state it still costs one repaint, and the timer is left running.
    led.SetLedState(5);
    EXPECT_EQ(led.GetLedState(), 1u);
    EXPECT_TRUE(led.IsFallbackRunning());
    EXPECT_EQ(led.RepaintCount(), repaints + 1);
}

TEST_F(Lamp, RealTimerReturnsTheLampToRest)
{
    // No tick is delivered by hand here; qWaitFor runs the event loop, which lets the real timer
    // fire.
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
    // No fallback was set up, so even a tick with an id that another lamp uses must not change
    // this one.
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
    // Even with the same id and rest state, new settings end the period under way; the lamp does
    // not carry on with the old 125 ms.
    led.SetFallbackTimer(7004, 200, 0);
    EXPECT_FALSE(led.IsFallbackRunning());
    EXPECT_EQ(led.FallbackPeriod(), 200u);
}

// A lamp paints every pixel of its own, so switching it repaints the lamp alone and not the
// group box it sits in, whose frame costs many times the lamp to draw: a followed feed switches
// its lamp with every line.
class CountingBox : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;
    int m_nPaints = 0;

protected:
    // Counts the paint and then passes it on, so the box still draws its real frame.
    void paintEvent(QPaintEvent* event) override
    {
        ++m_nPaints;
        QGroupBox::paintEvent(event);
    }
};

TEST(LampPainting, CoversItsWholeRectSoTheBoxUnderItIsNotRepainted)
{
    CountingBox box(QStringLiteral("Feed"));
    box.resize(220, 90);
    auto* led = new CLedButton(&box);
    led->SetLedIcons(141, 142);
    led->SetText(QStringLiteral("Data"));
    led->setGeometry(20, 30, 90, 24);
    PaintCount lampPaints;
    led->installEventFilter(&lampPaints);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Both widgets must have had their first paint before the counts are taken, or a late first
    // paint of the box would look like one caused by the lamp.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lampPaints.m_nPaints > 0 && box.m_nPaints > 0; }, 2000));
    // Each state differs from the one before it. A repeated state would not repaint, and the wait
    // below would run out.
    for (const unsigned state : {1u, 0u, 1u}) {
        const int boxBefore = box.m_nPaints;
        const int lampBefore = lampPaints.m_nPaints;
        led->SetLedState(state);
        ASSERT_TRUE(QTest::qWaitFor([&] { return lampPaints.m_nPaints > lampBefore; }, 2000)) << state;
        // Gives a box repaint that is still queued the chance to arrive before the counts are
        // compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(box.m_nPaints, boxBefore) << "state " << state;

        // What allows that: the lamp's own painting leaves no pixel of what lay under it.
        QImage image(led->size(), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        // Empty render flags leave out the window background and the children that render draws by
        // default, so any magenta covered up was covered by the lamp's own paint code.
        led->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        int untouched = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                untouched += image.pixel(x, y) == QColor(Qt::magenta).rgba() ? 1 : 0;
        EXPECT_EQ(untouched, 0) << "state " << state;
    }
}

// ---- Numeric edit ----

struct NumEdit : ::testing::Test
{
    CNumEdit edit;
    void type(const char* text) { QTest::keyClicks(&edit, QString::fromLatin1(text)); }
};

// One text with the verdict expected for it. Kind 0 takes whole numbers and kind 1 also takes
// fractions and exponents. The text is a QByteArray because some cases hold a NUL, which would cut
// a plain C string short.
struct CompleteNumberCase
{
    QByteArray text;
    int kind;
    bool kept;
};
// Leading spaces pass but a trailing one does not, and "1." passes while "1e" and "-" do not. Kind
// 0 ends at the 32-bit limits: -2147483648 is kept and 2147483648, one past the top, is refused.
// For kind 1 a number too large is refused, but one too small, such as 1.5e-999, is kept.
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

// Runs the whole table under whatever locale is in force; the argument only tells the two runs
// apart in a failure message.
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
    // With everything selected the paste would replace the "2". It must survive whole: keeping
    // just the "1" before the NUL would also be wrong.
    edit.selectAll();
    edit.paste();
    EXPECT_EQ(edit.text(), "2");
}

// The rule is applied after every key, so each step has to be a complete number itself: 7, 72, 72.
// and 72.5. This is why the table keeps "1.".
TEST_F(NumEdit, TypingANumberIsAcceptedCharacterByCharacter)
{
    type("72.5");
    EXPECT_EQ(edit.text(), "72.5");
    EXPECT_EQ(edit.m_strLastGood, "72.5");
}

TEST_F(NumEdit, RefusedCharacterPutsBackTextAndCaret)
{
    // Typed at the end of "1", these would give "1:", "1a" and "1 ", none of them complete.
    for (const char* bad : {":", "a", " "}) {
        edit.setText("1");
        edit.setCursorPosition(1);
        type(bad);
        EXPECT_EQ(edit.text(), "1") << bad;
        EXPECT_EQ(edit.cursorPosition(), 1) << bad;
    }
}

// A consequence of judging each key: -3 cannot be typed from left to right into an empty field,
// because the sign is refused before the digit comes.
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
    // The key would replace the selected "2" and give "1x3". The refusal has to bring back the
    // selection as well as the text, so that the next key still replaces the "2".
    type("x");
    EXPECT_EQ(edit.text(), "123");
    EXPECT_EQ(edit.selectionStart(), 1);
    EXPECT_EQ(edit.selectedText(), "2");
}

// A refused setText goes back to the last accepted text, not to an empty field: at first that is
// empty, and after "0.000" was accepted it is "0.000".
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
    // Only the point is refused. The 5 after it is judged on its own and joins the 12, which gives
    // 125.
    type("12.5");
    EXPECT_EQ(edit.text(), "125");
}

// ---- Race time field ----

struct TimeField : ::testing::Test
{
    RaceTimeEdit edit;
    void SetUp() override { edit.setToolTip("forms"); }
    // Selects the old text first, so the first key replaces it and the caller need not clear the
    // field between texts.
    void type(const char* text)
    {
        edit.selectAll();
        QTest::keyClicks(&edit, QString::fromLatin1(text));
    }
    QColor background() const { return edit.palette().color(QPalette::Base); }
};

// Every character stays as typed, where the number edit took back the ones that made the text
// no complete number (12:30 became 1230, 1e3 became 13).
TEST_F(TimeField, KeepsWhatIsTyped)
{
    for (const char* text : {"12:30", "1e3", "1:5", "-", "5.", "abc", " 7"}) {
        type(text);
        EXPECT_EQ(edit.text(), QString::fromLatin1(text));
        EXPECT_FALSE(edit.isFlagged()) << text << ": nothing is flagged before the console reads it";
    }
}

// Return starts the judging; after that each edit is judged at once until the text is a time, when
// the tip and the colour from before come back.
TEST_F(TimeField, ReturnFlagsTextThatIsNoTimeAndATimeClearsIt)
{
    const QColor plain = background();
    // The last character is the letter O, not a zero.
    type("12:3O");
    QTest::keyClick(&edit, Qt::Key_Return);
    ASSERT_TRUE(edit.isFlagged());
    EXPECT_EQ(edit.toolTip(), "\"12:3O\" is not a race time and is not sent to the sign.\nforms");
    EXPECT_EQ(background().rgb(), QColor(QRgb(kFieldFlagRgb)).rgb());
    EXPECT_NE(background().rgb(), plain.rgb());
    // While flagged the note follows the text; it goes once the text is a time.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.toolTip(), "\"12:3\" is not a race time and is not sent to the sign.\nforms");
    // This leaves "12:", which is still no time, so the flag stays. The next Backspace leaves
    // "12", which is one.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_TRUE(edit.isFlagged());
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_FALSE(edit.isFlagged());
    EXPECT_EQ(edit.toolTip(), "forms");
    EXPECT_EQ(background().rgb(), plain.rgb());
}

TEST_F(TimeField, TimesAndEmptyAreNeverFlagged)
{
    for (const char* text : {"65.3", "12:30", "1:01:05", ".5", "-5", "1e3", ""}) {
        type(text);
        // The keypad's Enter key, where the test above uses Return.
        QTest::keyClick(&edit, Qt::Key_Enter);
        EXPECT_FALSE(edit.isFlagged()) << text;
    }
}

TEST_F(TimeField, LeavingTheFieldJudgesItAndTextFromCodeClearsTheFlag)
{
    QWidget window;
    auto* field = new RaceTimeEdit(&window);
    auto* other = new QLineEdit(&window);
    window.show();
    // Qt gives keyboard focus to widgets of the active window, and the field is judged by losing
    // that focus.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    field->setText("1:60");
    other->setFocus();
    ASSERT_TRUE(field->isFlagged());
    EXPECT_TRUE(field->toolTip().startsWith("\"1:60\" is not a race time"));
    // The countdown writes the field: a time, so the flag goes.
    field->setText("89.9");
    EXPECT_FALSE(field->isFlagged());
    EXPECT_TRUE(field->toolTip().isEmpty());
}

// ---- Field flag ----

TEST(FieldFlag, KeepsThePlainTipUnderItsNoteAndGivesItBack)
{
    QLineEdit field;
    field.setToolTip("Laps");
    flagField(&field, "first");
    // A second note replaces the first instead of stacking on it. The plain tip must be remembered
    // from before the first flag, or "first" would end up in the tip that is given back.
    flagField(&field, "second");
    EXPECT_TRUE(isFieldFlagged(&field));
    EXPECT_EQ(field.toolTip(), "second\nLaps");
    // An empty note is the way to clear the flag.
    flagField(&field, QString());
    EXPECT_FALSE(isFieldFlagged(&field));
    EXPECT_EQ(field.toolTip(), "Laps");
    // A field without a tip shows the note alone, and none after.
    QLineEdit bare;
    flagField(&bare, "note");
    EXPECT_EQ(bare.toolTip(), "note");
    flagField(&bare, QString());
    EXPECT_TRUE(bare.toolTip().isEmpty());
}

} // namespace
