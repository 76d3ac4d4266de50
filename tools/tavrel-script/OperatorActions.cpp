/*
 * Plays the operator: turns script commands into mouse, key and focus events on the console's
 * widgets, and moves the scenario's clock and timers. A command for a control typically finds it,
 * checks type and arguments, then tests usable() and returns quietly if a person could not act on
 * it; a mistake in the scenario thus fails even while the control is disabled. After that it calls
 * activate() and sends the events. Typing goes through keyReceiver, which follows the focus, so
 * focus has to be set and pending events processed before the first key.
 */
#include "ScenarioRunner.h"

#include "app/TavrelDlg.h"
#include "controls/LedButton.h"
#include "platform/Grid.h"
#include "platform/IpAddressCtrl.h"
#include "platform/SpinButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTime>
#include <QToolButton>

namespace {

// Where a person clicks a control: on the box of a check box or radio button (its text may
// not reach the middle of a wide control), in the middle of anything else.
QPoint clickPoint(QWidget* w)
{
    QStyle::SubElement indicator;
    if (qobject_cast<QCheckBox*>(w))
        indicator = QStyle::SE_CheckBoxIndicator;
    else if (qobject_cast<QRadioButton*>(w))
        indicator = QStyle::SE_RadioButtonIndicator;
    else
        return w->rect().center();
    // Check boxes and radio buttons are what gets this far, and both derive from QAbstractButton,
    // so the static cast holds.
    auto* b = static_cast<QAbstractButton*>(w);
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    // The style works out where it draws the box from the option's size, state and text. If it
    // gives no valid rectangle, the middle of the control is used after all.
    const QRect r = w->style()->subElementRect(indicator, &opt, w);
    return r.isValid() ? r.center() : w->rect().center();
}

// One typed character, as the keyboard delivers it: the key and its text.
void typeChar(QWidget* w, unsigned char c)
{
    Qt::Key key = Qt::Key_unknown;
    switch (c) {
    case 0x08: key = Qt::Key_Backspace; break;
    case 0x09: key = Qt::Key_Tab; break;
    case 0x0A: key = Qt::Key_Enter; break;
    case 0x0D: key = Qt::Key_Return; break;
    case 0x1B: key = Qt::Key_Escape; break;
    case 0x7F: key = Qt::Key_Delete; break;
    default:
        // Bytes from 0x80 up have no key here and keep Key_unknown, but still carry their Latin-1
        // character as text, which is what an edit field inserts: 0xE9 arrives as é. Letters are
        // sent without Shift; A and a share a key and differ in their text.
        if (c >= 0x20 && c < 0x7F)
            key = QTest::asciiToKey(char(c));
        break;
    }
    QTest::sendKeyEvent(QTest::Click, w, key, QString(QChar::fromLatin1(char(c))), Qt::NoModifier);
}

// Names must match exactly, case included. key is written on success alone, so a caller must not
// use it after false.
bool keyByName(const QByteArray& name, Qt::Key& key)
{
    static const struct
    {
        const char* name;
        Qt::Key key;
    } keys[] = {
        {"Return", Qt::Key_Return},
        {"Escape", Qt::Key_Escape},
        {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down},
        {"Tab", Qt::Key_Tab},
        {"Backspace", Qt::Key_Backspace},
        // additions
        {"Enter", Qt::Key_Enter},
        {"Left", Qt::Key_Left},
        {"Right", Qt::Key_Right},
        {"Delete", Qt::Key_Delete},
        {"Home", Qt::Key_Home},
        {"End", Qt::Key_End},
        {"Space", Qt::Key_Space},
    };
    for (const auto& k : keys)
        if (name == k.name) {
            key = k.key;
            return true;
        }
    return false;
}

// The widget that takes the keys now: the focus widget of w's window, else w itself.
QWidget* keyReceiver(QWidget* w)
{
    // A focus widget in another window is passed over, so keys meant for w do not end up in a
    // different window.
    QWidget* f = QApplication::focusWidget();
    return f && f->window() == w->window() ? f : w;
}

void sendMouseMove(QWidget* w, const QPoint& p, Qt::MouseButtons buttons)
{
    // A move is not caused by a button, hence NoButton, while buttons tells which ones are held;
    // that is what makes it a drag. The event is marked spontaneous, as one from the window system
    // would be.
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, buttons, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&move);
    QApplication::instance()->notify(w, &move);
}

} // namespace

// Activates the window first, then sets the focus, and processes events so that the change has
// taken effect before keyReceiver looks for the focus widget.
void ScenarioRunner::focusControl(QWidget* w)
{
    activate(w);
    w->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
}

void ScenarioRunner::typeInto(QWidget* w, const QByteArray& text)
{
    activate(w);
    QWidget* first = w;
    if (auto* ip = qobject_cast<CIpAddressCtrl*>(w)) {
        // Typing over the whole address: all four fields go, and the first takes the keys.
        ip->SetText(QByteArray());
        first = ip->Field(0);
    }
    // The focus comes with the mouse reason, as if the operator had clicked into the field before
    // typing.
    first->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    QWidget* receiver = keyReceiver(first);
    // Selecting the old text makes the first character typed replace it. An editable combo box
    // needs its own branch because it holds the focus on behalf of its line edit, so the receiver
    // is the combo box.
    if (auto* edit = qobject_cast<QLineEdit*>(receiver))
        edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(receiver); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    // The receiver is looked up anew for every character, because a character can move the focus:
    // after a Tab the rest goes to the next control.
    for (char c : text)
        typeChar(keyReceiver(first), static_cast<unsigned char>(c));
}

void ScenarioRunner::cmdClick(const Args& a)
{
    QWidget* w = control(a.ControlId(0));
    if (!usable(w))
        return; // a disabled or hidden control does not react to a person's click
    activate(w);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, clickPoint(w));
}

void ScenarioRunner::cmdType(const Args& a)
{
    QWidget* w = control(a.ControlId(0));
    const QByteArray text = a.Text(1);
    if (!usable(w))
        return;
    typeInto(w, text);
}

void ScenarioRunner::cmdSetText(const Args& a)
{
    const int id = a.ControlId(0);
    control(id);
    // Sets the text directly, with no keys, no focus change and no usable() test, so unlike
    // cmdType it does not stop at a disabled control.
    target().SetDlgItemText(id, a.Text(1));
}

void ScenarioRunner::cmdKey(const Args& a)
{
    QWidget* w = control(a.ControlId(0));
    Qt::Key key;
    // key has no value until keyByName succeeds, so an unknown name has to end the command here.
    if (!keyByName(a.Word(1), key))
        Fail("a key name (Return, Escape, Up, Down, Tab, Backspace)", a.Raw(1));
    if (!usable(w))
        return;
    focusControl(w);
    // Sent to the focus widget and not to w itself, since a composite control may have passed the
    // focus on to an inner widget.
    QTest::keyClick(keyReceiver(w), key);
}

void ScenarioRunner::cmdFocus(const Args& a)
{
    QWidget* w = control(a.ControlId(0));
    if (!usable(w))
        return;
    focusControl(w);
}

void ScenarioRunner::cmdSpin(const Args& a)
{
    QWidget* w = control(a.ControlId(0));
    auto* spin = qobject_cast<CSpinButtonCtrl*>(w);
    if (!spin)
        Fail("an up-down control as " + a.Raw(0), w->metaObject()->className());
    const QByteArray dir = a.Word(1);
    if (dir != "up" && dir != "down")
        Fail("up or down", a.Raw(1));
    if (!usable(w))
        return;
    activate(w);
    // With no position given, QTest clicks the middle of the chosen arrow button.
    QTest::mouseClick(dir == "up" ? static_cast<QWidget*>(spin->UpButton()) : spin->DownButton(), Qt::LeftButton);
}

void ScenarioRunner::cmdSlide(const Args& a)
{
    QWidget* w = control(a.ControlId(0));
    auto* slider = qobject_cast<QAbstractSlider*>(w);
    if (!slider)
        Fail("a track bar as " + a.Raw(0), w->metaObject()->className());
    const int value = int(a.Int(1));
    if (!usable(w))
        return;
    // A drag: the press takes the focus, the handle follows the pointer, the release ends it.
    activate(w);
    if (w->focusPolicy() & Qt::ClickFocus)
        w->setFocus(Qt::MouseFocusReason);
    // The order matters: while the slider is down, a new position is announced by sliderMoved as
    // in a real drag, and letting go commits the position if the slider does not track. Positions
    // are held to the range, so 150 on a slider from 0 to 100 gives 100.
    slider->setSliderDown(true);
    slider->setSliderPosition(value);
    slider->setSliderDown(false);
}

void ScenarioRunner::cmdSlideClick(const Args& a)
{
    QWidget* w = control(a.ControlId(0));
    auto* slider = qobject_cast<QSlider*>(w);
    if (!slider)
        Fail("a track bar as " + a.Raw(0), w->metaObject()->className());
    const int value = int(a.Int(1));
    // A value outside the range has no place on the groove, so it is refused here, where cmdSlide
    // lets the slider limit it.
    if (value < slider->minimum() || value > slider->maximum())
        Fail("a value of the track bar's range", a.Raw(1));
    if (!usable(w))
        return;
    activate(w);
    // Where the middle of the handle would stand at the value, as the slider itself maps
    // values to places along its groove.
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    opt.singleStep = slider->singleStep();
    opt.pageStep = slider->pageStep();
    opt.tickPosition = slider->tickPosition();
    opt.tickInterval = slider->tickInterval();
    const bool vertical = slider->orientation() == Qt::Vertical;
    // Tells the style which end is the minimum. A vertical slider has its maximum at the top
    // unless inverted; a horizontal one is reversed by inversion or by a right-to-left layout, and
    // the two together cancel out.
    opt.upsideDown = vertical ? !slider->invertedAppearance()
                              : slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft);
    QStyle* style = slider->style();
    const QRect groove = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, slider);
    const QRect handle = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    const int length = vertical ? handle.height() : handle.width();
    // The handle's near edge can travel the groove's length less its own. With a groove of 110, a
    // handle of 10 and a range of 0 to 100, span is 100 and value 30 gives offset 30, so the
    // handle's middle is at 35. Upside down the offset is 70.
    const int span = (vertical ? groove.height() : groove.width()) - length;
    const int offset = QStyle::sliderPositionFromValue(opt.minimum, opt.maximum, value, span, opt.upsideDown);
    const QPoint p = vertical ? QPoint(groove.center().x(), groove.y() + offset + length / 2)
                              : QPoint(groove.x() + offset + length / 2, groove.center().y());
    // A press on the handle would take hold of it and not act on the groove, so the command would
    // test something else.
    if (handle.contains(p))
        Fail("a place beside the handle for " + a.Raw(1), "the handle itself (use slide)");
    if (w->focusPolicy() & Qt::ClickFocus)
        w->setFocus(Qt::MouseFocusReason);
    // How far the value goes is up to the slider and its style, a page step towards the point or a
    // jump to it, so it need not end at value.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, p);
}

QWidget* ScenarioRunner::gridCellViewportPoint(int row, QPoint& point)
{
    CGridCtrl* grid = console().PositionsGrid();
    // QTableWidget gives no item for a row outside the table, so the lookup may stand before the
    // range test.
    QTableWidgetItem* item = grid->item(row, 1);
    if (row < 0 || row >= grid->rowCount() || !item)
        Fail("row " + QByteArray::number(row) + " in the positions grid",
             QByteArray::number(grid->rowCount()) + " rows");
    // Scrolling comes first because visualItemRect depends on the scroll position. The point is in
    // viewport coordinates and goes stale with the next scroll. The viewport is returned because
    // it is the widget that receives the grid's mouse events.
    grid->scrollToItem(item);
    point = grid->visualItemRect(item).center();
    return grid->viewport();
}

void ScenarioRunner::cmdGridEdit(const Args& a)
{
    CGridCtrl* grid = console().PositionsGrid();
    const int row = a.Id(0);
    const QByteArray text = a.Text(1);
    QTableWidgetItem* item = grid->item(row, 1);
    if (row < 0 || row >= grid->rowCount() || !item)
        Fail("row " + QByteArray::number(row) + " in the positions grid",
             QByteArray::number(grid->rowCount()) + " rows");
    if (!usable(grid))
        return;
    activate(grid);
    grid->setFocus(Qt::MouseFocusReason);
    grid->setCurrentCell(row, 1);
    grid->scrollToItem(item);
    // The editor is created as a child of the viewport. Events are processed so that it is on
    // screen before the search below, which passes over hidden line edits.
    grid->editItem(item);
    QCoreApplication::processEvents();
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e;
    if (!editor)
        return; // the cell is not editable: nothing opens, as for a person
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();
    // The typed text replaces the whole entry; an empty text clears it, as a person deleting
    // the selected entry would.
    if (text.isEmpty())
        QTest::keyClick(keyReceiver(editor), Qt::Key_Delete);
    for (char c : text)
        typeChar(keyReceiver(editor), static_cast<unsigned char>(c));
    // Return ends the edit and hands the text to the cell.
    QTest::keyClick(keyReceiver(editor), Qt::Key_Return);
}

void ScenarioRunner::cmdGridSelect(const Args& a)
{
    CGridCtrl* grid = console().PositionsGrid();
    QPoint p;
    QWidget* viewport = gridCellViewportPoint(a.Id(0), p);
    if (!usable(grid))
        return;
    activate(grid);
    // Press and release at the same point, with no move between, select the row without dragging.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, p);
}

void ScenarioRunner::cmdGridDrag(const Args& a)
{
    CGridCtrl* grid = console().PositionsGrid();
    const int from = a.Id(0), to = a.Id(1);
    QPoint pFrom, pTo;
    // The target row is looked up first and the starting row last, so that the scrolling ends with
    // the starting row in view and pFrom is valid for the press. It also means both rows are known
    // to exist before the button goes down.
    gridCellViewportPoint(to, pTo);
    QWidget* viewport = gridCellViewportPoint(from, pFrom);
    if (!usable(grid))
        return;
    activate(grid);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, pFrom);
    // The pointer passes over every row on its way, with the button held.
    const int step = to >= from ? 1 : -1;
    // From row 2 to 5 the pointer visits 3, 4 and 5; from 5 to 2 it visits 4, 3 and 2. With equal
    // rows there is no move. Each place is worked out on the spot, because bringing a row into
    // view may scroll the grid.
    for (int r = from; r != to; r += step) {
        QPoint p;
        gridCellViewportPoint(r + step, p);
        sendMouseMove(viewport, p, Qt::LeftButton);
    }
    // Worked out again, as the scrolling since the first lookup may have moved the target row.
    gridCellViewportPoint(to, pTo);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, pTo);
}

void ScenarioRunner::cmdTimer(const Args& a)
{
    const int id = a.Id(0);
    // The tick is delivered at once, without real time passing, and this command does not ask
    // whether the timer is running.
    CTavrelDlg& dlg = console();
    // The lamps' fall-back timers belong to the lamps.
    if (id == TIMER_SIGN_LED)
        dlg.Led(IDC_SIGN_LED)->DeliverTimer(id);
    else if (id == TIMER_FEED_LED)
        dlg.Led(IDC_FEED_LED)->DeliverTimer(id);
    else
        dlg.DeliverTimer(id);
}

void ScenarioRunner::cmdClock(const Args& a)
{
    QByteArray word = a.Word(0);
    if (word.startsWith('+'))
        word.remove(0, 1);
    bool ok = false;
    const long long ms = word.toLongLong(&ok);
    if (!ok || ms < 0)
        Fail("+MS (milliseconds to advance the clock)", a.Raw(0));
    // Milliseconds to nanoseconds: +1500 adds 1500000000. The plus sign is optional and negative
    // values were refused above, so this command does not turn the clock back.
    g_scenarioClockNs += ms * 1000 * 1000;
}

bool ScenarioRunner::waitWithTimers(const Args& a, const std::function<bool()>& done)
{
    const long long ms = a.Int(0);
    if (ms < 0)
        Fail("milliseconds to wait", a.Raw(0));
    // The gate is open just for the length of the wait, so that timers can run by themselves
    // during it; outside it a scenario delivers ticks through cmdTimer. The result tells whether
    // done was met.
    m_timerGate->m_bOpen = true;
    const bool held = waitFor(int(ms), done);
    m_timerGate->m_bOpen = false;
    return held;
}

void ScenarioRunner::cmdWait(const Args& a)
{
    // The condition is never met, so it cannot end the wait early.
    waitWithTimers(a, [] { return false; });
}

void ScenarioRunner::cmdLocalTime(const Args& a)
{
    const QByteArray word = a.Word(0);
    // Hours may have one or two digits, as in 7:05 or 07:05. The form with seconds is tried when
    // the shorter one does not fit.
    QTime t = QTime::fromString(QString::fromLatin1(word), QStringLiteral("H:mm"));
    if (!t.isValid())
        t = QTime::fromString(QString::fromLatin1(word), QStringLiteral("H:mm:ss"));
    if (!t.isValid())
        Fail("a time of day HH:MM", a.Raw(0));
    // The time is captured by value, so the console's local time stands still at t until another
    // source is set.
    RaceConsole::setLocalTimeSource([t] { return t; });
}

void ScenarioRunner::cmdSelect(const Args& a)
{
    QWidget* w = control(a.ControlId(0));
    const QString text = QString::fromLatin1(a.Text(1));
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        QListWidgetItem* item = nullptr;
        // The loop stops at the first entry with exactly this text, so of several equal entries
        // the topmost is clicked.
        for (int i = 0; i < list->count() && !item; ++i)
            if (list->item(i)->text() == text)
                item = list->item(i);
        if (!item)
            Fail("an entry " + QuoteBytes(text.toLatin1()) + " in list " + a.Raw(0), "none");
        if (!usable(w))
            return;
        activate(w);
        // The entry has to be scrolled into view before its rectangle is taken, or the click could
        // miss the visible part of the list.
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        const int index = combo->findText(text, Qt::MatchExactly);
        if (index < 0)
            Fail("an entry " + QuoteBytes(text.toLatin1()) + " in combo box " + a.Raw(0), "none");
        if (!usable(w))
            return;
        // What picking the entry from the drop-down list does.
        combo->setCurrentIndex(index);
        // Changing the index from code does not emit the activated signals, which stand for a
        // choice by the user, so they are sent by hand. They come after the change so that a
        // handler finds the new entry current, and they are sent even if the entry was already
        // chosen.
        emit combo->activated(index);
        emit combo->textActivated(combo->itemText(index));
        return;
    }
    Fail("a list or combo box as " + a.Raw(0), w->metaObject()->className());
}

void ScenarioRunner::cmdSelectNone(const Args& a)
{
    QWidget* w = control(a.ControlId(0));
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        // A state set from code and not a person's action, so there is no usable() test and no
        // event. The current item is dropped along with the selection, since a list keeps the two
        // apart.
        list->clearSelection();
        list->setCurrentItem(nullptr);
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Index -1 means no entry is chosen; cmdExpectSelected then reads an empty text.
        combo->setCurrentIndex(-1);
        return;
    }
    Fail("a list or combo box as " + a.Raw(0), w->metaObject()->className());
}
