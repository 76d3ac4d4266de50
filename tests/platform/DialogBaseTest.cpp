/*
 * Drives the dialog, grid and address controls with synthetic mouse and key events and checks the
 * exact notices and values that come back. A probe dialog built from one shared template appends a
 * line to a log from its routed handlers, so comparing the whole list proves order and count as
 * well as content. The grid tests do the same with a list fed by the grid's notice signal. Message
 * boxes and modal loops are answered by process-wide hooks, which the dialog fixture installs or
 * clears around each test. Logs are often emptied after preparation, because setting a value from
 * code can itself log.
 */
#include "platform/DialogBase.h"
#include "platform/Grid.h"
#include "platform/Hooks.h"
#include "platform/SpinButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The static local is built on the first call and lives until the program ends, so the returned
// reference outlasts every dialog made from it.
const DialogDef& testTemplate()
{
    using K = CtlKind;
    // Row order carries meaning. Tab order follows it, the up-down 12 takes the edit just before
    // it (11) as its buddy, and 20 opens a radio group that 21 and 22 join by following it without
    // GroupStart. Positions and sizes are dialog units, which DluRect turns into pixels.
    static const DialogDef def{900,
                               "Test",
                               200,
                               150,
                               {
                                   {IDOK, K::DefPushButton, "OK", 140, 5, 50, 14, TabStop},
                                   {IDCANCEL, K::PushButton, "Cancel", 140, 22, 50, 14, TabStop},
                                   {10, K::PushButton, "Go", 5, 5, 40, 14, TabStop},
                                   {11, K::Edit, "", 5, 25, 40, 14, TabStop | Border},
                                   {12, K::UpDown, "", 45, 25, 8, 14},
                                   {13, K::CheckBox, "Check", 5, 45, 50, 10, TabStop},
                                   {20, K::RadioButton, "A", 5, 60, 30, 10, GroupStart | TabStop},
                                   {21, K::RadioButton, "B", 5, 72, 30, 10},
                                   {22, K::RadioButton, "C", 5, 84, 30, 10},
                                   {14, K::Slider, "", 60, 45, 19, 60, TabStop},
                                   {15, K::Grid, "", 90, 45, 100, 100, TabStop},
                                   {16, K::PushButton, "Hidden", 5, 100, 40, 14, TabStop | Hidden},
                               }};
    return def;
}

// A dialog whose handlers write down what reached them. Tests compare the complete log, so a new
// route or an extra log line here can break tests that never mention that control.
struct Probe : CDialogBase
{
    QStringList log;
    int timerTicks = 0;
    bool throwOnGo = false;
    Probe() : CDialogBase(testTemplate())
    {
        // Writes one line before the possible throw and one after it, so a log of just "go" shows
        // that the exception cut the handler short.
        Route(10, Ev::Clicked, [this](int) {
            log << "go";
            if (throwOnGo)
                throw std::runtime_error("Input/output error");
            log << "after";
        });
        Route(11, Ev::TextChanged, [this](int) { log << "text:" + GetDlgItemText(11); });
        Route(11, Ev::KillFocus, [this](int) { log << "killfocus"; });
        // Reads the edit's text at the moment of the notice, which is how a test can tell that the
        // step is announced while the old number still stands.
        Route(12, Ev::UpDownStep,
              [this](int d) { log << QString("step %1 at %2").arg(d).arg(QString(GetDlgItemText(11))); });
        Route(13, Ev::Clicked, [this](int) { log << "check"; });
        Route(14, Ev::SliderReleased, [this](int) { log << QString("released %1").arg(Item<QSlider>(14)->value()); });
    }
    // Adds the id instead of counting calls, so the total also shows which timer fired: 7 once and
    // 3 once make 10.
    void OnTimer(int id) override { timerTicks += id; }
    void OnNotify(int id, int code, int row, int col) override
    {
        log << QString("notice %1 %2 %3").arg(code).arg(row).arg(col);
    }
};

// Turns message boxes into entries in a list, so a reported failure can be examined and no box
// waits for a person.
struct DialogBase : ::testing::Test
{
    std::vector<QByteArray> boxes;
    void SetUp() override
    {
        // The hook captures this fixture, so it must not outlive it; TearDown replaces it with an
        // empty one.
        hooks::SetMessageBoxHook([this](const QByteArray& text, const QByteArray&) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        hooks::SetMessageBoxHook({});
        // Tests set the modal hook themselves; clearing it here keeps one test's answer from
        // reaching a dialog in the next.
        hooks::SetModalHook({});
    }
};

TEST_F(DialogBase, ControlsStandWhereTheTemplatePutsThem)
{
    Probe dlg;
    for (const ControlDef& c : testTemplate().controls) {
        QWidget* w = dlg.GetDlgItem(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(w->objectName(), QString::number(c.id));
        // The expected rectangle comes from the same DluRect conversion, so the check holds
        // whatever font the base units are taken from.
        EXPECT_EQ(w->geometry(), CDialogBase::DluRect(c.x, c.y, c.cx, c.cy)) << c.id;
    }
    EXPECT_EQ(dlg.size(), CDialogBase::DluRect(0, 0, 200, 150).size());
    EXPECT_TRUE(dlg.GetDlgItem(16)->isHidden());
    EXPECT_GE(CDialogBase::BaseUnitX(), 8);
    EXPECT_GE(CDialogBase::BaseUnitY(), 16);
}

TEST_F(DialogBase, TabOrderFollowsTheTemplate)
{
    Probe dlg;
    // Looks at two neighbouring pairs from the template: OK then Cancel, and 10 then 11.
    EXPECT_EQ(dlg.GetDlgItem(IDOK)->nextInFocusChain(), dlg.GetDlgItem(IDCANCEL));
    EXPECT_EQ(dlg.GetDlgItem(10)->nextInFocusChain(), dlg.GetDlgItem(11));
}

TEST_F(DialogBase, EventsReachTheirHandlers)
{
    Probe dlg;
    dlg.Create();
    QTest::mouseClick(dlg.GetDlgItem(10), Qt::LeftButton);
    dlg.SetDlgItemText(11, "7"); // text changed fires for text set from code
    QTest::mouseClick(dlg.GetDlgItem(13), Qt::LeftButton);
    EXPECT_TRUE(dlg.IsDlgButtonChecked(13));
    dlg.CheckDlgButton(13, false); // setting from code runs no handler
    auto* slider = dlg.Item<QSlider>(14);
    // Lowering and raising the slider from code stands in for a drag: setSliderDown(false) emits
    // the release signal, and the handler then reads the value 3 set in between.
    slider->setSliderDown(true);
    slider->setValue(3);
    slider->setSliderDown(false);
    // The list has one "check" although control 13 changed twice: the click ran the handler, the
    // later untick from code did not.
    EXPECT_EQ(dlg.log, (QStringList{"go", "after", "text:7", "check", "released 3"}));
}

// The track bar at rest at 5 of 1 to 10: a person's press on the handle or beside it, each
// ending in exactly one notice, and keys that give none.
TEST_F(DialogBase, EveryMousePressOnTheTrackBarEndsInOneNotice)
{
    Probe dlg;
    dlg.Create();
    auto* slider = dlg.Item<QSlider>(14);
    slider->setRange(1, 10);
    // The style needs the slider's state to say where its parts are, so the option is filled by
    // hand to match. With upsideDown set on a vertical slider, larger values lie nearer the top,
    // which is why a press above the handle gives 6 and one below gives 4.
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = Qt::Vertical;
    opt.minimum = 1;
    opt.maximum = 10;
    opt.upsideDown = true;
    opt.pageStep = slider->pageStep();
    opt.tickPosition = slider->tickPosition();
    opt.tickInterval = slider->tickInterval();
    // Changes the shared option before asking, so each call gives the handle's place for that
    // value without moving the slider itself.
    const auto handleAt = [&](int value) {
        opt.sliderPosition = opt.sliderValue = value;
        return slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    };
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, slider);
    struct Case
    {
        const char* what;
        QPoint press, release;
        const char* notice;
    };
    const QPoint handle = handleAt(5).center();
    // The drag ends at the centre of the handle's place for 9, so it should report 9. A channel
    // click moves one step from 5, and its single notice must carry the value after that step.
    const Case cases[] = {
        {"click on the handle", handle, handle, "released 5"},
        {"drag of the handle", handle, QPoint(handle.x(), handleAt(9).center().y()), "released 9"},
        {"click in the channel above", QPoint(groove.center().x(), groove.top() + 1),
         QPoint(groove.center().x(), groove.top() + 1), "released 6"},
        {"click in the channel below", QPoint(groove.center().x(), groove.bottom() - 1),
         QPoint(groove.center().x(), groove.bottom() - 1), "released 4"},
    };
    for (const Case& c : cases) {
        // Each case starts again from 5, since the one before left another value behind; the log
        // is emptied after the reset so that only the press and release count.
        slider->setValue(5);
        dlg.log.clear();
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, c.press);
        if (c.release != c.press)
            QTest::mouseMove(slider, c.release);
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, c.release);
        EXPECT_EQ(dlg.log, QStringList{c.notice}) << c.what;
    }
    dlg.log.clear();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Up);
    QTest::keyClick(slider, Qt::Key_PageDown);
    EXPECT_TRUE(dlg.log.isEmpty());
}

// A handler for the step can still read the old number: from 4, an up click logs "step 1 at 4" and
// only then "text:5". The Down key in the edit takes the same path with -1.
TEST_F(DialogBase, UpDownAnnouncesTheStepBeforeTheBuddyChanges)
{
    Probe dlg;
    auto* spin = dlg.Item<CSpinButtonCtrl>(12);
    ASSERT_EQ(spin->Buddy(), dlg.GetDlgItem(11));
    spin->SetRange(0, 999);
    dlg.SetDlgItemText(11, "4");
    // Putting "4" in the edit logged a text change of its own, which would otherwise head the list
    // compared below.
    dlg.log.clear();
    QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.log, (QStringList{"step 1 at 4", "text:5"}));
    dlg.log.clear();
    dlg.GetDlgItem(11)->setFocus();
    QTest::keyClick(dlg.GetDlgItem(11), Qt::Key_Down);
    EXPECT_EQ(dlg.log, (QStringList{"step -1 at 5", "text:4"}));
}

TEST_F(DialogBase, DisabledAndHiddenControlsIgnoreClicks)
{
    Probe dlg;
    dlg.Create();
    dlg.EnableItem(10, false);
    QTest::mouseClick(dlg.GetDlgItem(10), Qt::LeftButton);
    EXPECT_FALSE(dlg.ClickButton(10));
    // Control 16 has no route, so an empty log would prove nothing about it; the false return is
    // what shows the click was refused.
    EXPECT_FALSE(dlg.ClickButton(16));
    EXPECT_TRUE(dlg.log.isEmpty());
}

TEST_F(DialogBase, RadioGroupIsExclusiveAndStaysTickedOnASecondClick)
{
    Probe dlg;
    dlg.Create();
    QTest::mouseClick(dlg.GetDlgItem(21), Qt::LeftButton);
    EXPECT_TRUE(dlg.IsDlgButtonChecked(21));
    QTest::mouseClick(dlg.GetDlgItem(22), Qt::LeftButton);
    EXPECT_FALSE(dlg.IsDlgButtonChecked(21));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(22));
    QTest::mouseClick(dlg.GetDlgItem(22), Qt::LeftButton);
    EXPECT_TRUE(dlg.IsDlgButtonChecked(22));
    // From code the whole group can be left unticked.
    dlg.CheckDlgButton(22, false);
    // Qt's own exclusive radio buttons refuse to untick the ticked one, so this state has to be
    // allowed for by the dialog; all three ids are checked to show that no other button took the
    // tick.
    for (int id : {20, 21, 22})
        EXPECT_FALSE(dlg.IsDlgButtonChecked(id));
}

TEST_F(DialogBase, TimersById)
{
    Probe dlg;
    dlg.SetTimer(7005, 100);
    EXPECT_TRUE(dlg.IsTimerRunning(7005));
    EXPECT_FALSE(dlg.IsTimerRunning(1));
    dlg.KillTimer(7005);
    EXPECT_FALSE(dlg.IsTimerRunning(7005));
    dlg.KillTimer(42); // killing an unknown timer is harmless
    // Runs OnTimer at once for an id that was never started, which makes the total exactly 7 with
    // no waiting.
    dlg.DeliverTimer(7);
    EXPECT_EQ(dlg.timerTicks, 7);
    dlg.SetTimer(3, 1);
    // Waiting runs the event loop that the real timer needs. The test is "at least 10" because a 1
    // ms timer may fire more than once before the condition is looked at.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.timerTicks >= 7 + 3; }, 2000));
}

TEST_F(DialogBase, ModalHookAnswersTheDialog)
{
    // The hook takes the place of the person at the dialog: DoModal hands it the open dialog, and
    // the button it clicks decides the result.
    hooks::SetModalHook([](CDialogBase& d) { d.ClickButton(IDOK); });
    Probe ok;
    EXPECT_EQ(ok.DoModal(), IDOK);
    hooks::SetModalHook([](CDialogBase& d) { d.ClickButton(IDCANCEL); });
    Probe cancel;
    EXPECT_EQ(cancel.DoModal(), IDCANCEL);
    // A hook that leaves the dialog open ends it as Cancel rather than hanging.
    hooks::SetModalHook([](CDialogBase&) {});
    Probe idle;
    EXPECT_EQ(idle.DoModal(), IDCANCEL);
}

TEST_F(DialogBase, EscapeIsTheCancelCommand)
{
    Probe dlg;
    dlg.Create();
    // The dialog was opened with Create, not DoModal, so the outcome is read from IsEnded and
    // ModalResult.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.ModalResult(), IDCANCEL);
}

// An exception thrown in a handler does not travel out through the click. Its text is shown in one
// message box, the rest of the handler is skipped, and the dialog stays open.
TEST_F(DialogBase, AFailureEndsTheActionAndIsReportedOnce)
{
    Probe dlg;
    dlg.Create();
    dlg.throwOnGo = true;
    QTest::mouseClick(dlg.GetDlgItem(10), Qt::LeftButton);
    EXPECT_EQ(dlg.log, QStringList{"go"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Input/output error");
    EXPECT_FALSE(dlg.IsEnded());
}

// ---- Grid ----

struct GridNotices : ::testing::Test
{
    CGridCtrl grid;
    QStringList notices;
    void SetUp() override
    {
        grid.resize(200, 300);
        grid.SetFixedRowCount(1);
        grid.SetFixedColumnCount(1);
        grid.SetRowCount(6);
        grid.SetColumnCount(2);
        grid.SetListMode(true);
        grid.SetEditable(true);
        for (int r = 1; r < 6; ++r)
            grid.SetItemText(r, 1, QByteArray::number(r * 10));
        grid.show();
        // Connected after the grid is filled and shown, so notices start from an empty list.
        QObject::connect(&grid, &CGridCtrl::notice, [this](int code, int row, int col) {
            notices << QString("%1 %2 %3").arg(code).arg(row).arg(col);
        });
    }
    // The point is in viewport coordinates, which is why the mouse events go to the viewport and
    // not to the grid.
    QPoint cellCentre(int row) { return grid.visualItemRect(grid.item(row, 1)).center(); }
    // The buttons argument is what is held once the event has happened: the left button for a
    // press or a move, none for a release.
    void mouse(QEvent::Type type, int row, Qt::MouseButtons buttons)
    {
        const QPoint p = cellCentre(row);
        QMouseEvent e(type, p, grid.viewport()->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &e);
    }
};

TEST_F(GridNotices, ClickReportsTheSameRowTwice)
{
    mouse(QEvent::MouseButtonPress, 2, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 2, Qt::NoButton);
    // The press gives -100 and the release -101, each with row and column; for a plain click both
    // name row 2.
    EXPECT_EQ(notices, (QStringList{"-100 2 1", "-101 2 1"}));
    EXPECT_EQ(grid.GetSelectedCellRange().minRow, 2);
}

TEST_F(GridNotices, DragReportsPressRowThenRowUnderPointer)
{
    mouse(QEvent::MouseButtonPress, 1, Qt::LeftButton);
    mouse(QEvent::MouseMove, 2, Qt::LeftButton);
    mouse(QEvent::MouseMove, 3, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 3, Qt::NoButton);
    // Passing over row 2 adds nothing: -100 keeps the row pressed, and -101 waits for the release
    // and names row 3.
    EXPECT_EQ(notices, (QStringList{"-100 1 1", "-101 3 1"}));
}

TEST_F(GridNotices, ArrowKeysReportTheNewRowInBoth)
{
    grid.SetFocusCell(2, 1);
    QTest::keyClick(&grid, Qt::Key_Down);
    // With keys there is no separate start row, so both notices name row 3. Moving the focus to
    // row 2 from code gave no notice.
    EXPECT_EQ(notices, (QStringList{"-100 3 1", "-101 3 1"}));
}

TEST_F(GridNotices, EndOfInPlaceEdit)
{
    grid.activateWindow();
    QApplication::setActiveWindow(&grid);
    grid.setFocus();
    grid.setCurrentCell(4, 1);
    grid.editItem(grid.item(4, 1));
    // Lets the grid finish opening its editor before it is looked for among the viewport's
    // children.
    QCoreApplication::processEvents();
    auto* editor = grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // The selection makes the typed digits replace "40" instead of joining it.
    editor->selectAll();
    QTest::keyClicks(editor, "77");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes its editor from the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.GetItemText(4, 1), "77");
    // Choosing the cell and opening the editor from code add no notices; only the end of the edit
    // is reported.
    EXPECT_EQ(notices, QStringList{"-106 4 1"});
}

TEST_F(GridNotices, FixedCellsAreNeitherSelectableNorEditable)
{
    grid.SetItemText(0, 1, "No.");
    EXPECT_FALSE(grid.item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(grid.item(3, 0)->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(grid.item(3, 1)->flags() & Qt::ItemIsEditable);
}

// Shrinking to 3 rows keeps rows 0 to 2 and drops the rest for good: after growing back, row 2
// still has "20" but row 4 is empty, not "40", and no selection is left.
TEST_F(GridNotices, RowCountChangesKeepRemainingCells)
{
    grid.SetRowCount(3);
    grid.SetRowCount(6);
    EXPECT_EQ(grid.GetItemText(2, 1), "20");
    EXPECT_EQ(grid.GetItemText(4, 1), "");
    EXPECT_FALSE(grid.GetSelectedCellRange().IsValid());
}

TEST_F(GridNotices, BytesSurviveTheCells)
{
    // The bytes C9 and B0 standing alone are not valid UTF-8, so getting them back unchanged shows
    // that cells treat each byte as one Latin-1 character.
    const QByteArray name("\xC9lise \xB0 #7", 10);
    grid.SetItemText(1, 1, name);
    EXPECT_EQ(grid.GetItemText(1, 1), name);
}

// What a person types beyond Latin-1 comes out as one "?" per character, an emoji (two UTF-16
// units) included, in a cell as in an edit.
TEST_F(GridNotices, CharactersBeyondLatin1AreOneReplacementEach)
{
    // The literal is split before the 7 because a hex escape takes in every hex digit that
    // follows; joined, the last escape would swallow it. The "1" below is split off for the same
    // reason.
    grid.item(1, 1)->setText(
        QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC"
                          "7"));
    // The first character fits Latin-1 and stays as byte E9; the emoji and the next character
    // become one "?" each, and the 7 is untouched.
    EXPECT_EQ(grid.GetItemText(1, 1), QByteArray("\xE9??7"));
    Probe dlg;
    dlg.Item<QLineEdit>(11)->setText(
        QString::fromUtf8("\xF0\x9F\x98\x80"
                          "1"));
    EXPECT_EQ(dlg.GetDlgItemText(11), QByteArray("?1"));
}

} // namespace

#include "platform/IpAddressCtrl.h"

namespace {
TEST(IpAddressEntry, TypedAddressesComeOutAsFourNumbers)
{
    struct Case
    {
        const char* typed;
        const char* text;
    };
    // In "1..2" the second dot does not skip a number, so the 2 lands in the second place. Numbers
    // left empty read as 0.
    const Case cases[] = {
        {"192.168.1.10", "192.168.1.10"},       {"10.0.0.7", "10.0.0.7"}, {"127.0.0.1", "127.0.0.1"},
        {"255.255.255.255", "255.255.255.255"}, {"1..2", "1.2.0.0"},      {"", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        CIpAddressCtrl ip;
        ip.show();
        ip.Field(0)->setFocus();
        QApplication::setActiveWindow(&ip);
        for (const char* p = c.typed; *p; ++p) {
            // Typing can move the focus on to the next number, so the receiver is looked up again
            // for each character, with the first field as fallback when nothing has the focus.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : ip.Field(0);
            QTest::keyClicks(target, QString(QChar(*p)));
        }
        EXPECT_EQ(ip.GetText(), QByteArray(c.text)) << c.typed;
    }
}

// A number the entry changes or refuses is never changed without a word: the note says what
// happened, and stays while the operator types on in the other numbers.
TEST(IpAddressEntry, ChangedOrRefusedDigitsAreNoted)
{
    CIpAddressCtrl ip;
    QStringList notes;
    QObject::connect(&ip, &CIpAddressCtrl::noteChanged, [&](const QString& note) { notes.append(note); });
    ip.show();
    QApplication::setActiveWindow(&ip);
    const auto type = [&](const char* text) {
        for (const char* p = text; *p; ++p) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : ip.Field(0);
            QTest::keyClicks(target, QString(QChar(*p)));
        }
    };
    ip.Field(0)->setFocus();
    type("999.1.2.3");
    EXPECT_EQ(ip.GetText(), "255.1.2.3");
    EXPECT_EQ(ip.Note(), "999 is not an address number (0 to 255): 255 was put in its place.");
    // The focus is still in the fourth number, so this 4 joins the 3 to make 34. The next digit,
    // 1, would make 341, which is over 255 and is replaced.
    type("4");
    EXPECT_EQ(ip.GetText(), "255.1.2.34");
    EXPECT_FALSE(ip.Note().isEmpty()) << "the note stays while another number is typed";
    type("1");
    EXPECT_EQ(ip.GetText(), "255.1.2.255");
    EXPECT_EQ(ip.Note(), "341 is not an address number (0 to 255): 255 was put in its place.");
    // 255 already has three digits, so the 7 is refused and the number stays, unlike the digit
    // before it, which changed the number.
    type("7");
    EXPECT_EQ(ip.GetText(), "255.1.2.255");
    EXPECT_EQ(ip.Note(), "An address number has at most three digits: the 7 typed after 255 was not taken.");
    // Typing that number in again puts the note away.
    ip.Field(3)->selectAll();
    type("9");
    EXPECT_EQ(ip.GetText(), "255.1.2.9");
    EXPECT_TRUE(ip.Note().isEmpty());
    // One signal for each change of the note, the last being the empty text when it is put away.
    // The accepted 4 left the note as it was and sent none.
    EXPECT_EQ(notes,
              QStringList({"999 is not an address number (0 to 255): 255 was put in its place.",
                           "341 is not an address number (0 to 255): 255 was put in its place.",
                           "An address number has at most three digits: the 7 typed after 255 was not taken.", ""}));
}

TEST(IpAddressEntry, TextFromCodeRoundTrips)
{
    CIpAddressCtrl ip;
    ip.SetText("192.168.0.42");
    EXPECT_EQ(ip.GetText(), "192.168.0.42");
    // Text that is no address resets all four numbers to 0 instead of leaving the earlier address
    // in place.
    ip.SetText("not an address");
    EXPECT_EQ(ip.GetText(), "0.0.0.0");
}
} // namespace
