/*
 * Checks what a scenario claims about the running console. A command takes its expected value from
 * the script line, fetches the actual one from a control, the positions grid, a message box queue,
 * a timer, a file or the settings store, and calls Fail with both when they differ; returning
 * normally means the claim held. The code relies on Fail not returning, since lines after it go on
 * to use what the test has just found missing. Controls are looked up in target(), grid, state and
 * timers in console(). Commands that compare a message box take it off m_boxes, so their order
 * matters.
 */
#include "ScenarioRunner.h"

#include "app/TavrelDlg.h"
#include "controls/LedButton.h"
#include "platform/Grid.h"
#include "platform/Label.h"
#include "platform/SpinButton.h"
#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QSlider>
#include <cmath>

namespace {

// Takes a long long so that ints, 32-bit unsigned values and bools print through one function. A
// bool comes out as 1 or 0, which is how the messages show checked, enabled and running.
QByteArray num(long long v) { return QByteArray::number(v); }

// Joins the items with single spaces for a failure message: A and B give "A B", or the form
// QuoteBytes gives them when quoted is set. An empty list becomes (none), so the message does not
// end in a blank.
QByteArray quoteList(const QList<QByteArray>& items, bool quoted)
{
    if (items.isEmpty())
        return "(none)";
    QByteArray out;
    for (const QByteArray& item : items) {
        if (!out.isEmpty())
            out += ' ';
        out += quoted ? QuoteBytes(item) : item;
    }
    return out;
}

// Reads the entries from top to bottom as Latin-1 bytes, the form scenario texts are compared in.
// A widget of another kind gives an empty list too, so the caller has to check the type itself, as
// cmdExpectList does.
QList<QByteArray> listEntries(QWidget* w)
{
    QList<QByteArray> entries;
    if (auto* list = qobject_cast<QListWidget*>(w))
        for (int i = 0; i < list->count(); ++i)
            entries.append(list->item(i)->text().toLatin1());
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < combo->count(); ++i)
            entries.append(combo->itemText(i).toLatin1());
    return entries;
}

} // namespace

void ScenarioRunner::cmdExpectText(const Args& a)
{
    const int id = a.ControlId(0);
    // Called for the lookup alone, ahead of the read by id; the widget itself is not needed here.
    control(id);
    const QByteArray expected = a.Text(1);
    const QByteArray got = target().GetDlgItemText(id);
    if (got != expected)
        Fail(num(id) + " text " + QuoteBytes(expected), QuoteBytes(got));
}

void ScenarioRunner::cmdExpectChecked(const Args& a)
{
    const int id = a.ControlId(0);
    QWidget* w = control(id);
    const bool expected = a.Bool(1);
    // IsDlgButtonChecked is given just an id, so the type is tested here and a wrong kind of
    // control is reported by its class name, not as a state. Push buttons pass the test as well,
    // being QAbstractButtons.
    if (!qobject_cast<QAbstractButton*>(w))
        Fail("a check box or radio button as " + num(id), w->metaObject()->className());
    const bool got = target().IsDlgButtonChecked(id);
    if (got != expected)
        Fail(num(id) + " checked " + num(expected), num(got));
}

void ScenarioRunner::cmdExpectEnabled(const Args& a)
{
    const int id = a.ControlId(0);
    control(id);
    const bool expected = a.Bool(1);
    const bool got = target().IsItemEnabled(id);
    if (got != expected)
        Fail(num(id) + " enabled " + num(expected), num(got));
}

// isVisibleTo asks whether the control would show if target() were shown. A control that is hidden
// itself, or sits in a hidden parent inside that window, counts as not visible.
void ScenarioRunner::cmdExpectVisible(const Args& a)
{
    const int id = a.ControlId(0);
    QWidget* w = control(id);
    const bool expected = a.Bool(1);
    // The control's own visible state, whether or not its window is shown right now.
    const bool got = w->isVisibleTo(&target());
    if (got != expected)
        Fail(num(id) + " visible " + num(expected), num(got));
}

void ScenarioRunner::cmdExpectColor(const Args& a)
{
    const int id = a.ControlId(0);
    QWidget* w = control(id);
    const QByteArray word = a.Word(1);
    // QColor also reads names such as red and short forms such as #F00, so the word must start
    // with # and have seven characters as well. isValid then catches digits that are not
    // hexadecimal, as in #12345G.
    const QColor expected(QString::fromLatin1(word));
    if (!word.startsWith('#') || word.size() != 7 || !expected.isValid())
        Fail("a colour #RRGGBB", a.Raw(1));
    auto* label = qobject_cast<CLabel*>(w);
    if (!label)
        Fail("a colour label as " + num(id), w->metaObject()->className());
    // The colour may be invalid, and the rgb() of an invalid QColor reads as black. Validity is
    // tested first, so that a label without a colour does not pass for #000000.
    const QColor got = label->BkColor();
    if (!got.isValid() || got.rgb() != expected.rgb())
        Fail(num(id) + " colour " + expected.name().toUpper().toLatin1(),
             got.isValid() ? got.name().toUpper().toLatin1() : QByteArray("none (system colours)"));
}

void ScenarioRunner::cmdExpectLed(const Args& a)
{
    const int id = a.ControlId(0);
    QWidget* w = control(id);
    const long long expected = a.Int(1);
    auto* led = qobject_cast<CLedButton*>(w);
    if (!led)
        Fail("an LED indicator as " + num(id), w->metaObject()->className());
    if (led->GetLedState() != expected)
        Fail(num(id) + " state " + num(expected), num(led->GetLedState()));
}

void ScenarioRunner::cmdExpectCell(const Args& a)
{
    const int row = a.Id(0), col = a.Id(1);
    const QByteArray expected = a.Text(2);
    CGridCtrl* grid = console().PositionsGrid();
    // Both failures below name the same cell and text. The range test comes before the read and
    // reports the grid's size: rows count from 0, so cell (5,0) in a grid of 5 rows fails there.
    const QByteArray what = "cell (" + num(row) + "," + num(col) + ") " + QuoteBytes(expected);
    if (row < 0 || col < 0 || row >= grid->GetRowCount() || col >= grid->GetColumnCount())
        Fail(what, "a grid of " + num(grid->GetRowCount()) + " rows and " + num(grid->GetColumnCount()) + " columns");
    const QByteArray got = grid->GetItemText(row, col);
    if (got != expected)
        Fail(what, QuoteBytes(got));
}

void ScenarioRunner::cmdExpectRows(const Args& a)
{
    const long long expected = a.Int(0);
    const int got = console().PositionsGrid()->GetRowCount();
    if (got != expected)
        Fail(num(expected) + " grid rows", num(got));
}

void ScenarioRunner::cmdExpectSelectedRow(const Args& a)
{
    const long long expected = a.Int(0);
    const CCellRange range = console().PositionsGrid()->GetSelectedCellRange();
    // The top row of the selection is what counts: rows 2 to 4 selected give 2. No selection gives
    // -1, so a scenario expects -1 to claim that nothing is selected.
    const int got = range.IsValid() ? range.minRow : -1;
    if (got != expected)
        Fail("selected grid row " + num(expected), num(got));
}

void ScenarioRunner::cmdExpectFocusCell(const Args& a)
{
    const int row = a.Id(0), col = a.Id(1);
    // The focus cell comes as a point with the column in x and the row in y, the reverse of the
    // row, column order in the script and in the message.
    const QPoint focus = console().PositionsGrid()->GetFocusCell();
    if (focus.y() != row || focus.x() != col)
        Fail("grid focus cell (" + num(row) + "," + num(col) + ")", "(" + num(focus.y()) + "," + num(focus.x()) + ")");
}

void ScenarioRunner::cmdExpectMsgBox(const Args& a)
{
    const QByteArray expected = a.Text(0);
    if (m_boxes.empty())
        Fail("message box " + QuoteBytes(expected), "none");
    // The box is taken off the queue before the comparison, so it is used up whether it matches or
    // not, and the next message box command sees the one behind it.
    const QByteArray got = m_boxes.front();
    m_boxes.pop_front();
    if (got != expected)
        Fail("message box " + QuoteBytes(expected), QuoteBytes(got));
}

void ScenarioRunner::cmdExpectMsgBoxContains(const Args& a)
{
    const QByteArray expected = a.Text(0);
    if (m_boxes.empty())
        Fail("a message box containing " + QuoteBytes(expected), "none");
    // The front box is used up just as in cmdExpectMsgBox; the difference is that the expected
    // text may stand anywhere in it.
    const QByteArray got = m_boxes.front();
    m_boxes.pop_front();
    if (!got.contains(expected))
        Fail("a message box containing " + QuoteBytes(expected), QuoteBytes(got));
}

namespace {
// PATTERN with '*' standing for any run of bytes, line breaks included, matching all of text.
bool matchesLike(const QByteArray& text, const QByteArray& pattern)
{
    // The stars cut the pattern into literal pieces the text must hold in this order: a*b*c gives
    // a, b and c. A star at either end gives an empty piece there, which fits any text. A single
    // piece means there was no star, so text and pattern must be equal.
    const QList<QByteArray> parts = pattern.split('*');
    if (parts.size() == 1)
        return text == pattern;
    if (!text.startsWith(parts.first()))
        return false;
    qsizetype at = parts.first().size();
    // The first and last pieces are tied to the ends of the text, so the loop covers those
    // between. Taking the earliest place for a piece leaves the most text for the rest, so no
    // other place needs trying. With a*b*c and axbxc, b is found at 2 and at moves from 1 to 3.
    for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
        const qsizetype found = text.indexOf(parts[i], at);
        if (found < 0)
            return false;
        at = found + parts[i].size();
    }
    // The last piece must lie wholly behind what is already used. Without the length test ab*ba
    // would match aba by counting the b twice: at is 2, so one byte is left where two are needed.
    return text.size() - at >= parts.last().size() && text.endsWith(parts.last());
}
} // namespace

void ScenarioRunner::cmdExpectMsgBoxLike(const Args& a)
{
    const QByteArray expected = a.Text(0);
    if (m_boxes.empty())
        Fail("a message box like " + QuoteBytes(expected), "none");
    const QByteArray got = m_boxes.front();
    m_boxes.pop_front();
    if (!matchesLike(got, expected))
        Fail("a message box like " + QuoteBytes(expected), QuoteBytes(got));
}

void ScenarioRunner::cmdExpectNoMsgBox(const Args&)
{
    // The queue stays as it is; the front box is merely quoted. With three boxes waiting the
    // message shows the first "and 2 more".
    if (!m_boxes.empty())
        Fail("no message box",
             QuoteBytes(m_boxes.front()) +
                 (m_boxes.size() > 1 ? " and " + num(qsizetype(m_boxes.size()) - 1) + " more" : QByteArray()));
}

void ScenarioRunner::cmdExpectOpen(const Args& a)
{
    const bool expected = a.Bool(0);
    const bool got = consoleOpen();
    if (got != expected)
        Fail("console open " + num(expected), num(got));
}

void ScenarioRunner::cmdExpectFile(const Args& a)
{
    const QByteArray name = a.Word(0);
    const QByteArray expected = a.Text(1);
    // The name is decoded with the system's 8-bit encoding, unlike the control texts, which are
    // Latin-1.
    QFile file(QString::fromLocal8Bit(name));
    if (!file.exists())
        Fail("file " + name + " holding " + QuoteBytes(expected), "no such file");
    // A COM link leads to a terminal, whose read would wait for bytes that never come.
    if (!QFileInfo(file).isFile())
        Fail("file " + name + " holding " + QuoteBytes(expected), "no regular file");
    // Opened without the Text flag, so line ends are compared as stored: a file with CR LF does
    // not match an expected text with LF alone.
    if (!file.open(QIODevice::ReadOnly))
        Fail("file " + name + " holding " + QuoteBytes(expected), file.errorString().toLocal8Bit());
    const QByteArray got = file.readAll();
    if (got != expected)
        Fail("file " + name + " holding " + QuoteBytes(expected), QuoteBytes(got));
}

void ScenarioRunner::cmdExpectNoFile(const Args& a)
{
    const QByteArray name = a.Word(0);
    // QFile follows links, so a link whose target is gone counts as no file.
    QFile file(QString::fromLocal8Bit(name));
    if (file.exists())
        Fail("no file " + name, "one of " + num(file.size()) + " bytes");
}

void ScenarioRunner::cmdExpectSetting(const Args& a)
{
    const QByteArray name = a.Word(0);
    // Looked up without the append a console read of a missing key does.
    g_PrivateRegKey.Open(kSettingsRoot, kSection);
    // The form of the script's value picks the kind of lookup: a quoted value is sought as a
    // string, a bare one as a 32-bit number. Both queries return 0 on success.
    if (a.IsQuoted(1)) {
        const QByteArray expected = a.Text(1);
        std::string value;
        std::size_t length = 0;
        if (g_PrivateRegKey.QueryStringValue(value, name.toStdString(), length) != 0)
            Fail("setting " + name + " " + QuoteBytes(expected), "no such setting");
        const QByteArray got = QByteArray::fromStdString(value);
        if (got != expected)
            Fail("setting " + name + " " + QuoteBytes(expected), QuoteBytes(got));
        return;
    }
    // A stored value that is negative as an int is reported in both readings, such as -1 (stored
    // 4294967295), since a scenario may use either.
    const long long expected = a.Int(1);
    std::uint32_t value = 0;
    if (g_PrivateRegKey.QueryDWORDValue(value, name.toStdString()) != 0)
        Fail("setting " + name + " " + num(expected), "no such setting");
    // An int setting is kept as its two's complement: -1 and 4294967295 are the same.
    if (value != std::uint32_t(expected))
        Fail("setting " + name + " " + num(expected),
             num(std::int32_t(value)) + (std::int32_t(value) < 0 ? " (stored " + num(value) + ")" : QByteArray()));
}

void ScenarioRunner::cmdExpectNoSetting(const Args& a)
{
    const QByteArray name = a.Word(0);
    g_PrivateRegKey.Open(kSettingsRoot, kSection);
    std::uint32_t value = 0;
    if (g_PrivateRegKey.QueryDWORDValue(value, name.toStdString()) == 0)
        Fail("no setting " + name, "one holding " + num(std::int32_t(value)));
}

void ScenarioRunner::cmdExpectFileKeys(const Args& a)
{
    // The whole key list is compared, so order, number and repeats matter. Names may be bare or
    // quoted, and giving none claims a file without keys.
    QList<QByteArray> expected;
    for (int i = 0; i < a.Count(); ++i)
        expected.append(a.IsQuoted(i) ? a.Text(i) : a.Word(i));
    QFile file(QString::fromLatin1(CPrivateRegKey::kFileName));
    if (!file.open(QIODevice::ReadOnly))
        Fail("Tavrel.VIP holding the keys " + quoteList(expected, false), "no such file");
    // A store of its own, so the console's store stays as it is.
    CPrivateRegKey store;
    store.LoadFromBytes(file.readAll().toStdString());
    QList<QByteArray> got;
    for (const CRegRecord& record : store.records())
        got.append(QByteArray::fromStdString(record.m_strName));
    if (got != expected)
        Fail("Tavrel.VIP holding the keys " + quoteList(expected, false), quoteList(got, false));
}

void ScenarioRunner::cmdExpectState(const Args& a)
{
    const QByteArray name = a.Word(0);
    QVariant value;
    if (!console().GetStateByName(name, value))
        Fail("a console state member named " + name, "none");
    // The member's own type decides how the expected word is read: a QByteArray as exact text, a
    // double with a tolerance, anything else as a whole number. A text must be quoted and a number
    // must not be, so comparing the text "5" with the number 5 is reported as a mistake in the
    // scenario.
    if (value.typeId() == QMetaType::QByteArray) {
        if (!a.IsQuoted(1))
            Fail(name + " compared with a quoted text", a.Raw(1) + " (" + name + " is a text)");
        const QByteArray expected = a.Text(1);
        const QByteArray got = value.toByteArray();
        if (got != expected)
            Fail(name + " " + QuoteBytes(expected), QuoteBytes(got));
        return;
    }
    if (a.IsQuoted(1))
        Fail(name + " compared with a number", a.Raw(1) + " (" + name + " is a number)");
    if (value.typeId() == QMetaType::Double) {
        bool ok = false;
        const double expected = a.Word(1).toDouble(&ok);
        if (!ok)
            Fail("a number for " + name, a.Raw(1));
        // The tolerance is 1e-9 of the expected value, but no less than 1e-9: expecting 2000
        // admits a difference of 2e-6, expecting 0.5 one of 1e-9. The message prints 17 digits so
        // that so small a difference can be seen.
        const double got = value.toDouble();
        if (std::fabs(got - expected) > 1e-9 * std::max(1.0, std::fabs(expected)))
            Fail(name + " " + a.Raw(1), QByteArray::number(got, 'g', 17));
        return;
    }
    const long long expected = a.Int(1);
    // A bool member reads as 1 or 0 here.
    const long long got = value.toLongLong();
    if (got != expected)
        Fail(name + " " + num(expected), num(got));
}

void ScenarioRunner::cmdExpectTimer(const Args& a)
{
    const int id = a.Id(0);
    const bool expected = a.Bool(1);
    CTavrelDlg& dlg = console();
    bool got;
    // The two lamps run fall-back timers of their own, so for these ids the lamp is asked and not
    // the dialog. cmdTimer divides the ids in the same way.
    if (id == TIMER_SIGN_LED)
        got = dlg.Led(IDC_SIGN_LED)->IsFallbackRunning();
    else if (id == TIMER_FEED_LED)
        got = dlg.Led(IDC_FEED_LED)->IsFallbackRunning();
    else
        got = dlg.IsTimerRunning(id);
    if (got != expected)
        Fail("timer " + num(id) + " running " + num(expected), num(got));
}

// The cadence the console set a timer to: what a test that delivers the ticks by hand cannot see.
void ScenarioRunner::cmdExpectTimerPeriod(const Args& a)
{
    const int id = a.Id(0);
    const long long expected = a.Int(1);
    CTavrelDlg& dlg = console();
    long long got;
    if (id == TIMER_SIGN_LED || id == TIMER_FEED_LED) {
        const CLedButton* led = dlg.Led(id == TIMER_SIGN_LED ? IDC_SIGN_LED : IDC_FEED_LED);
        // A stopped lamp timer counts as period 0, whatever period the lamp would report.
        // Expecting 0 therefore claims that it is not running, and the message puts a 0 in those
        // words.
        got = led->IsFallbackRunning() ? led->FallbackPeriod() : 0;
    } else {
        got = dlg.TimerPeriod(id);
    }
    if (got != expected)
        Fail("timer " + num(id) + " running every " + num(expected) + " ms",
             got ? "every " + num(got) + " ms" : QByteArray("not running"));
}

void ScenarioRunner::cmdExpectDialog(const Args& a)
{
    const QByteArray expected = a.Text(0);
    if (m_dialogs.empty())
        Fail("dialog " + QuoteBytes(expected), "no dialog open");
    // With several dialogs open, the last one in m_dialogs is compared.
    const QByteArray got = m_dialogs.back()->windowTitle().toLatin1();
    if (got != expected)
        Fail("dialog " + QuoteBytes(expected), QuoteBytes(got));
}

void ScenarioRunner::cmdExpectList(const Args& a)
{
    const int id = a.ControlId(0);
    QWidget* w = control(id);
    // The arguments after the control are the complete list in order, so a missing, extra or moved
    // entry fails. With none given the list has to be empty.
    QList<QByteArray> expected;
    for (int i = 1; i < a.Count(); ++i)
        expected.append(a.Text(i));
    if (!qobject_cast<QListWidget*>(w) && !qobject_cast<QComboBox*>(w))
        Fail("a list or combo box as " + num(id), w->metaObject()->className());
    const QList<QByteArray> got = listEntries(w);
    if (got != expected)
        Fail("list " + num(id) + " " + quoteList(expected, true), quoteList(got, true));
}

void ScenarioRunner::cmdExpectSelected(const Args& a)
{
    const int id = a.ControlId(0);
    QWidget* w = control(id);
    const QByteArray expected = a.Text(1);
    // Stays empty when nothing is selected, so expecting an empty text claims no selection. If a
    // list has several selected entries, the topmost one decides.
    QByteArray got;
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected()) {
                got = list->item(i)->text().toLatin1();
                break;
            }
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->currentIndex() >= 0)
            got = combo->itemText(combo->currentIndex()).toLatin1();
    } else {
        Fail("a list or combo box as " + num(id), w->metaObject()->className());
    }
    if (got != expected)
        Fail("selected entry " + QuoteBytes(expected) + " in " + num(id), QuoteBytes(got));
}

void ScenarioRunner::cmdExpectFocus(const Args& a)
{
    const int id = a.ControlId(0);
    QWidget* w = control(id);
    QWidget* focus = QApplication::focusWidget();
    // The focus may rest on a widget inside the control, such as one field of an address control,
    // so a descendant of w counts as well.
    if (focus && (focus == w || w->isAncestorOf(focus)))
        return;
    QByteArray got = "none";
    // To name the control that does have the focus, climb from the focus widget to the first
    // ancestor that target() knows by the id in its object name. Comparing with f itself rejects
    // an inner widget whose name merely yields the id of another control.
    for (QWidget* f = focus; f; f = f->parentWidget())
        if (target().GetDlgItem(f->objectName().toInt()) == f) {
            got = f->objectName().toLatin1();
            break;
        }
    // The focus is on something that belongs to no control of target(), so its class and object
    // name are all there is to report.
    if (focus && got == "none")
        got = QByteArray(focus->metaObject()->className()) + " " + focus->objectName().toLatin1();
    Fail("keyboard focus on " + num(id), got);
}

void ScenarioRunner::cmdExpectToolTip(const Args& a)
{
    const int id = a.ControlId(0);
    QWidget* w = control(id);
    const QByteArray expected = a.Text(1);
    const QByteArray got = w->toolTip().toLatin1();
    if (got != expected)
        Fail(num(id) + " tool tip " + QuoteBytes(expected), QuoteBytes(got));
}

void ScenarioRunner::cmdExpectToolTipLike(const Args& a)
{
    const int id = a.ControlId(0);
    QWidget* w = control(id);
    const QByteArray expected = a.Text(1);
    const QByteArray got = w->toolTip().toLatin1();
    if (!matchesLike(got, expected))
        Fail(num(id) + " tool tip like " + QuoteBytes(expected), QuoteBytes(got));
}

void ScenarioRunner::cmdExpectValue(const Args& a)
{
    const int id = a.ControlId(0);
    QWidget* w = control(id);
    const long long expected = a.Int(1);
    // Has no starting value: the two casts fill it, and the last branch counts on Fail not
    // returning. QAbstractSlider takes in scroll bars as well as sliders.
    long long got;
    if (auto* slider = qobject_cast<QAbstractSlider*>(w))
        got = slider->value();
    else if (auto* spin = qobject_cast<CSpinButtonCtrl*>(w))
        got = spin->GetPos();
    else
        Fail("a track bar or up-down control as " + num(id), w->metaObject()->className());
    if (got != expected)
        Fail(num(id) + " position " + num(expected), num(got));
}
