// Displays that hold their repaints to a frame: a label and a lamp given a pacer take their new
// state at once, paint once when the frame ends however often they changed, and still show the
// new state in a picture taken meanwhile.
#include "platform/PaintPacer.h"
#include "PaintCount.h"
#include "controls/LedButton.h"
#include "platform/Label.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A window with a label and a lamp on it, both shown and painted once.
struct PacedDisplays : ::testing::Test
{
    // Long enough that a frame never ends on its own during a test that ends it by hand.
    PaintPacer pacer{60000};
    QWidget window;
    CLabel* label = new CLabel(&window);
    CLedButton* lamp = new CLedButton(&window);
    PaintCount labelPaints, lampPaints;

    void SetUp() override
    {
        window.resize(240, 80);
        label->setGeometry(10, 10, 140, 24);
        lamp->setGeometry(10, 44, 90, 24);
        lamp->SetLedIcons(141, 142);
        label->SetPaintPacer(&pacer);
        lamp->SetPaintPacer(&pacer);
        label->installEventFilter(&labelPaints);
        lamp->installEventFilter(&lampPaints);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return labelPaints.m_nPaints > 0 && lampPaints.m_nPaints > 0; }, 2000));
    }
    // Every event that is due, as the window's loop would run them before waiting again.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(PacedDisplays, ChangesTakeEffectAtOnceAndPaintOnceAtTheFrameEnd)
{
    const int labelBefore = labelPaints.m_nPaints, lampBefore = lampPaints.m_nPaints;
    label->SetText("12");
    label->SetText("13");
    label->SetBkColor(QColor(255, 0, 0));
    lamp->SetLedState(1);
    settle();
    EXPECT_EQ(label->text(), QStringLiteral("13"));
    EXPECT_EQ(label->BkColor(), QColor(255, 0, 0));
    EXPECT_EQ(lamp->GetLedState(), 1u);
    EXPECT_TRUE(pacer.holding(label));
    EXPECT_TRUE(pacer.holding(lamp));
    EXPECT_EQ(labelPaints.m_nPaints, labelBefore) << "held until the frame ends";
    EXPECT_EQ(lampPaints.m_nPaints, lampBefore);

    pacer.flush();
    settle();
    EXPECT_FALSE(pacer.holding(label));
    EXPECT_EQ(labelPaints.m_nPaints, labelBefore + 1);
    EXPECT_EQ(lampPaints.m_nPaints, lampBefore + 1);
    // Nothing held: what the window asks for is not paced.
    EXPECT_TRUE(label->updatesEnabled());
    EXPECT_TRUE(lamp->updatesEnabled());
}

TEST_F(PacedDisplays, NoChangeHoldsNothing)
{
    label->SetText("7");
    pacer.flush();
    settle();
    const int before = labelPaints.m_nPaints;
    label->SetText("7");
    label->SetBkColor(label->BkColor());
    lamp->SetLedState(lamp->GetLedState());
    EXPECT_FALSE(pacer.holding(label));
    EXPECT_FALSE(pacer.holding(lamp));
    settle();
    EXPECT_EQ(labelPaints.m_nPaints, before);
}

TEST_F(PacedDisplays, APictureTakenWhileHeldShowsTheNewState)
{
    CLabel plain;
    plain.resize(label->size());
    plain.SetText("OVERRIDE");
    label->SetText("OVERRIDE");
    ASSERT_TRUE(pacer.holding(label));
    EXPECT_EQ(label->grab().toImage(), plain.grab().toImage());
}

TEST_F(PacedDisplays, TheFrameEndsByItself)
{
    PaintPacer quick(20);
    label->SetPaintPacer(&quick);
    const int before = labelPaints.m_nPaints;
    label->SetText("99");
    ASSERT_TRUE(quick.holding(label));
    EXPECT_TRUE(QTest::qWaitFor([&] { return labelPaints.m_nPaints > before; }, 2000));
    EXPECT_FALSE(quick.holding(label));
}

TEST(PaintPacerLife, AWidgetGoneOrAPacerGoneWhileHeldIsNoFault)
{
    QWidget window;
    window.resize(100, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto pacer = std::make_unique<PaintPacer>(60000);
    auto* gone = new CLabel(&window);
    auto* kept = new CLabel(&window);
    gone->SetPaintPacer(pacer.get());
    kept->SetPaintPacer(pacer.get());
    gone->SetText("a");
    kept->SetText("b");
    delete gone;
    pacer->flush();
    kept->SetText("c");
    ASSERT_TRUE(pacer->holding(kept));
    // A pacer that goes first lets what it held paint again, and the label paints unpaced.
    pacer.reset();
    EXPECT_TRUE(kept->updatesEnabled());
    kept->SetText("d");
    EXPECT_TRUE(kept->updatesEnabled());
}

} // namespace
