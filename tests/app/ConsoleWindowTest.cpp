#include "ConsoleFixture.h"
#include "app/TavrelApp.h"
#include "app/TavrelDlg.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/SelectPortDlg.h"
#include "dialogs/SignSetupDlg.h"
#include "dialogs/TcpIpSettingsDlg.h"
#include "dialogs/TimerDlg.h"
#include "platform/Hooks.h"
#include "platform/Label.h"
#include "platform/SpinButton.h"
#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using ConsoleWindow = ConsoleTest;

TEST_F(ConsoleWindow, EveryControlStandsWhereTheTemplatePutsIt)
{
    CTavrelDlg dlg;
    dlg.Create();
    EXPECT_EQ(dlg.windowTitle(), "Tavrel");
    EXPECT_EQ(dlg.size(), CDialogBase::DluRect(0, 0, 316, 266).size());
    int found = 0;
    for (const ControlDef& c : ConsoleTemplate().controls) {
        if (c.id == -1)
            continue;
        QWidget* w = dlg.GetDlgItem(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(w->geometry(), CDialogBase::DluRect(c.x, c.y, c.cx, c.cy)) << c.id;
        EXPECT_EQ(w->isHidden(), bool(c.style & Hidden)) << c.id;
        ++found;
    }
    EXPECT_EQ(found, 57); // every control of dialog 102 that has an id
}

// The window keeps its layout's size: it neither shrinks below it (the port status, the flags
// and Refresh went out of sight at 400 x 300) nor grows beyond it. Where the screen has less
// room (a 1920 x 1080 screen at QT_SCALE_FACTOR=2 has 960 x 540 logical pixels, less than the
// window and a title bar), the window takes what the screen has and every control can be
// scrolled to. The same test runs at scale 2 on such a screen (ctest app.window-at-scale-2).
TEST_F(ConsoleWindow, KeepsItsLayoutSizeAndEveryControlInReachOnItsScreen)
{
    CTavrelDlg dlg;
    dlg.Create();
    const QSize layout = CDialogBase::DluRect(0, 0, 316, 266).size();
    ASSERT_NE(dlg.screen(), nullptr);
    const QRect screen = dlg.screen()->availableGeometry();
    // With a desktop title bar the window stays on the screen.
    EXPECT_LE(dlg.height() + CDialogBase::kTitleBarAllowance, screen.height()) << "screen " << screen.height();
    EXPECT_LE(dlg.width(), screen.width());
    const bool roomForLayout =
        layout.height() + CDialogBase::kTitleBarAllowance <= screen.height() && layout.width() <= screen.width();
    if (roomForLayout) {
        EXPECT_EQ(dlg.size(), layout);
        EXPECT_EQ(dlg.minimumSize(), layout);
        EXPECT_EQ(dlg.maximumSize(), layout) << "nothing would fill a larger window";
    } else {
        EXPECT_LT(dlg.minimumHeight(), layout.height());
        // Only the scroll bar's room beyond the layout.
        const int bar = dlg.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &dlg);
        EXPECT_LE(dlg.maximumWidth(), layout.width() + bar);
        EXPECT_LE(dlg.maximumHeight(), layout.height() + bar);
    }
    // Asked to shrink (a window manager, a person dragging the edge), it keeps its least size.
    dlg.resize(400, 300);
    EXPECT_EQ(dlg.size(), dlg.minimumSize());
    if (roomForLayout) {
        EXPECT_EQ(dlg.size(), layout);
    }

    // Every control that shows can be brought into view, whole.
    auto* scroll = dlg.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // A screen short of height only (a wide one scaled by 2) scrolls up and down only: the
    // window's width has room for the scroll bar beside the whole width of the page.
    if (screen.width() >= dlg.maximumWidth()) {
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "the page scrolls sideways";
    }
    int reached = 0;
    for (const ControlDef& c : ConsoleTemplate().controls) {
        QWidget* w = c.id == -1 ? nullptr : dlg.GetDlgItem(c.id);
        if (!w || w->isHidden())
            continue;
        dlg.ScrollToControl(w);
        QApplication::processEvents();
        const QRect inView(scroll->viewport()->mapTo(&dlg, QPoint(0, 0)), scroll->viewport()->size());
        const QRect at(w->mapTo(&dlg, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inView.contains(at)) << c.id << " at " << at.y() << ".." << at.bottom() << ", view " << inView.y()
                                         << ".." << inView.bottom();
        EXPECT_TRUE(dlg.rect().contains(at)) << c.id;
        ++reached;
    }
    EXPECT_GT(reached, 40);
    // From the keyboard too: each control Tab reaches is brought into view.
    scroll->verticalScrollBar()->setValue(0);
    QApplication::setActiveWindow(&dlg);
    dlg.GetDlgItem(IDC_OPEN_PORT)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), dlg.GetDlgItem(IDC_OPEN_PORT));
    QSet<QWidget*> tabbed;
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        tabbed.insert(focus);
        const QRect inView(scroll->viewport()->mapTo(&dlg, QPoint(0, 0)), scroll->viewport()->size());
        EXPECT_TRUE(inView.contains(QRect(focus->mapTo(&dlg, QPoint(0, 0)), focus->size())))
            << focus->objectName().toStdString();
    }
    EXPECT_GE(tabbed.size(), 3);
}

// What keeps a dialog from reading at a glance in our fonts: captions cut off, a status text
// broken over two lines, a drop-down box drawn with the height of its open list, controls on
// top of each other or on the edge or title of the frame around them. One line per fault.
std::vector<std::string> LayoutFaults(QWidget& dialog)
{
    std::vector<std::string> faults;
    auto name = [](const QWidget* w) {
        if (!w->objectName().isEmpty())
            return w->objectName().toStdString();
        if (auto* g = qobject_cast<const QGroupBox*>(w))
            return "group \"" + g->title().toStdString() + "\"";
        if (auto* l = qobject_cast<const QLabel*>(w))
            return "text \"" + l->text().toStdString() + "\"";
        return std::string(w->metaObject()->className());
    };
    auto fault = [&](const QWidget* w, const std::string& what) { faults.push_back(name(w) + ": " + what); };

    std::vector<QWidget*> controls;
    for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden())
            controls.push_back(w);

    for (QWidget* w : controls) {
        const QFontMetrics fm(w->font());
        if (auto* b = qobject_cast<QCheckBox*>(w); b && !b->text().isEmpty()) {
            if (b->sizeHint().width() > b->width())
                fault(w, "caption clipped");
        } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
            if (r->sizeHint().width() > r->width())
                fault(w, "caption clipped");
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (fm.horizontalAdvance(g->title()) + 8 > g->width())
                fault(w, "title clipped");
        } else if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
            const QRect room = l->contentsRect();
            if (auto* status = qobject_cast<CLabel*>(l)) {
                // A status label is read in one glance: its text stands on one line, in a font
                // no smaller than the rest of the window. Only a text that no font of that size
                // puts on one line wraps, and then it must fit whole.
                const QFont drawn = status->DrawnFont();
                const QFontMetrics dm(drawn);
                const bool oneLineAtLeast =
                    QFontMetrics(CDialogBase::DialogFont()).horizontalAdvance(l->text()) <= room.width();
                if (oneLineAtLeast && dm.horizontalAdvance(l->text()) > room.width())
                    fault(w, "status text \"" + l->text().toStdString() + "\" takes more than one line");
                if (!oneLineAtLeast &&
                    dm.boundingRect(room, Qt::TextWordWrap | l->alignment(), l->text()).height() > room.height())
                    fault(w, "status text \"" + l->text().toStdString() + "\" cut off");
                if (drawn.pointSizeF() < CDialogBase::DialogFont().pointSizeF())
                    fault(w, "status text drawn in " + std::to_string(drawn.pointSizeF()) + " pt");
            } else if (!l->wordWrap()) {
                if (fm.horizontalAdvance(l->text()) > room.width())
                    fault(w, "text clipped");
            } else if (fm.boundingRect(room, Qt::TextWordWrap | l->alignment(), l->text()).height() > room.height()) {
                fault(w, "wrapped text clipped");
            }
        } else if (auto* p = qobject_cast<QAbstractButton*>(w); p && !p->text().isEmpty() && p->icon().isNull()) {
            if (fm.horizontalAdvance(p->text().remove('&')) + 6 > p->width())
                fault(w, "caption clipped");
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // The list opens below the box; the box itself is one line high.
            if (c->height() > c->sizeHint().height())
                fault(w, "drawn " + std::to_string(c->height()) + " px high for a " +
                             std::to_string(c->sizeHint().height()) + " px line");
        }
    }

    // Controls must not overlap, except an up-down control on the edge of its buddy edit.
    auto buddies = [](QWidget* a, QWidget* b) {
        auto* spin = qobject_cast<CSpinButtonCtrl*>(a);
        return spin && spin->Buddy() == b;
    };
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (qobject_cast<QGroupBox*>(a) || qobject_cast<QGroupBox*>(b) || buddies(a, b) || buddies(b, a))
                continue;
            if (a->geometry().intersects(b->geometry()))
                fault(a, "overlaps " + name(b));
        }
    }

    // A control inside a frame keeps to the frame's contents (the style draws lines and title in
    // the margins around them), and a dialog unit more below the top line, where the style's
    // own margin is so thin that a control there seems to stand on the line. One outside the
    // frame keeps clear of all of it.
    const int dy = CDialogBase::BaseUnitY() / 8;
    for (QWidget* w : controls) {
        auto* g = qobject_cast<QGroupBox*>(w);
        if (!g)
            continue;
        const QRect contents = g->contentsRect().translated(g->pos()).adjusted(0, dy, 0, 0);
        for (QWidget* c : controls) {
            const QRect r = c->geometry();
            if (c == g || (qobject_cast<QGroupBox*>(c) && r.contains(g->geometry())))
                continue; // a frame around this one answers for itself
            if (r.intersects(g->geometry()) && !contents.contains(r))
                fault(c, "lies on the frame or title of " + name(g));
        }
    }
    return faults;
}

std::string Listed(const std::vector<std::string>& faults)
{
    std::string out;
    for (const std::string& f : faults)
        out += "\n  " + f;
    return out;
}

TEST_F(ConsoleWindow, ReadsWithoutClippingOrOverlap)
{
    // The longest status texts the console shows at start-up: a two-digit port at the
    // slowest and the fastest rate, and a full feed address.
    static const struct
    {
        int port, baud;
    } cases[] = {{99, 9600}, {99, 115200}};
    for (const auto& c : cases) {
        g_PrivateRegKey.LoadFromBytes({});
        WriteSetting(kKeyComPort, c.port);
        WriteSetting(kKeyBaud, c.baud);
        WriteSettingText(kKeyIPAddress, "192.168.100.200");
        WriteSetting(kKeyIPPort, 50000);
        CTavrelDlg dlg;
        dlg.Create();
        const std::vector<std::string> faults = LayoutFaults(*dlg.ControlPage());
        EXPECT_TRUE(faults.empty()) << "COM " << c.port << " at " << c.baud << ":" << Listed(faults);
    }
    // A fresh console: no port chosen, no feed set. The feed's label says so in a text too long
    // for one line at the smallest size; it wraps, and must not be cut off.
    g_PrivateRegKey.LoadFromBytes({});
    CTavrelDlg fresh;
    fresh.Create();
    ASSERT_EQ(fresh.GetDlgItemText(IDC_FEED_STATUS), QByteArray("no timing feed set: Network Connection..."));
    ASSERT_EQ(fresh.GetDlgItemText(IDC_PORT_STATUS), QByteArray("no sign port chosen"));
    const std::vector<std::string> faults = LayoutFaults(*fresh.ControlPage());
    EXPECT_TRUE(faults.empty()) << "a fresh console:" << Listed(faults);
}

TEST_F(ConsoleWindow, OtherDialogsReadWithoutClippingOrOverlap)
{
    // Each dialog as the console opens it, its fields filled by the caller.
    auto selectPort = std::make_unique<CDlgSelectPort>(PortChoice{99, 115200});
    auto setup = std::make_unique<CDlgSignSetup>(SignSetupValues{10, 3});
    auto network = std::make_unique<CDlgTcpIpSettings>(FeedTarget{"192.168.100.200", 50000});
    std::vector<std::unique_ptr<CDialogBase>> dialogs;
    dialogs.push_back(std::move(selectPort));
    dialogs.push_back(std::move(setup));
    dialogs.push_back(std::move(network));
    dialogs.push_back(std::make_unique<CDlgTimer>());
    dialogs.push_back(std::make_unique<CAboutDlg>());
    for (auto& d : dialogs) {
        d->Create();
        const std::vector<std::string> faults = LayoutFaults(*d);
        EXPECT_TRUE(faults.empty()) << d->windowTitle().toStdString() << ":" << Listed(faults);
    }
    // The address entry's longest note fits under the fields.
    CDialogBase& withNote = *dialogs[2];
    withNote.SetDlgItemText(CDlgTcpIpSettings::IDC_ADDRESS_NOTE,
                            "An address number has at most three digits: the 0 typed after 100 was not taken.");
    const std::vector<std::string> faults = LayoutFaults(withNote);
    EXPECT_TRUE(faults.empty()) << "Network Connection with its note:" << Listed(faults);
}

TEST_F(ConsoleWindow, TheLayoutCheckFindsWhatSpoilsAWindow)
{
    // The check itself, on a small window with one fault of each kind.
    static const DialogDef def{1,
                               "faults",
                               200,
                               120,
                               {
                                   {10, CtlKind::Label, "", 4, 4, 40, 18, AlignCenter | VCenter | Sunken | Border},
                                   {11, CtlKind::ComboBox, "", 70, 4, 60, 73, VScroll | TabStop},
                                   {-1, CtlKind::GroupBox, "Frame", 4, 80, 120, 36},
                                   {12, CtlKind::PushButton, "Top", 10, 80, 40, 14, TabStop},
                                   {13, CtlKind::PushButton, "In", 60, 94, 40, 14, TabStop},
                                   {14, CtlKind::PushButton, "Over", 90, 98, 40, 14, TabStop},
                               }};
    CDialogBase dlg(def);
    dlg.Create();
    static_cast<CLabel*>(dlg.GetDlgItem(10))->SetFontSize(10).SetFontBold(true).SetText("COM 99: 9600 bps CLOSED");
    const std::string found = Listed(LayoutFaults(dlg));
    for (const char* expected : {"10: status text", "11: drawn", "12: lies on the frame or title of group \"Frame\"",
                                 "13: overlaps 14", "14: lies on the frame or title of group \"Frame\""})
        EXPECT_NE(found.find(expected), std::string::npos) << expected << " not in" << found;
}

// Relative luminance and contrast ratio of two colours, as accessibility guidelines measure
// them; 3:1 is the least they ask of a control's state against its surroundings.
double Luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour that covers most of a picture: a button's face, around its icon and caption.
QColor FaceColour(const QImage& image)
{
    std::map<QRgb, int> count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++count[image.pixel(x, y)];
    return QColor(
        std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
}

TEST_F(ConsoleWindow, ATickedFlagStandsOutWithoutTheFocus)
{
    CTavrelDlg dlg;
    dlg.Create();
    for (int id : {IDC_FLAG_GREEN, IDC_FLAG_YELLOW, IDC_FLAG_WHITE, IDC_FLAG_FINISH, IDC_FLAG_RED}) {
        QWidget* flag = dlg.GetDlgItem(id);
        dlg.EnableItem(id, true); // as with the sign port open
        ASSERT_FALSE(flag->hasFocus());
        const QColor clear = FaceColour(dlg.grab(flag->geometry()).toImage());
        dlg.CheckDlgButton(id, true);
        const QColor ticked = FaceColour(dlg.grab(flag->geometry()).toImage());
        dlg.CheckDlgButton(id, false);
        EXPECT_GE(Contrast(clear, ticked), 3.0)
            << id << ": " << clear.name().toStdString() << " ticked " << ticked.name().toStdString();
    }
}

TEST_F(ConsoleWindow, ControlsThatShowNoWordsHaveATip)
{
    CTavrelDlg dlg;
    // The buttons that show only an icon, and the labels that show what the feed reports.
    std::vector<int> ids;
    for (const ControlDef& c : ConsoleTemplate().controls)
        if (c.icon && !*c.text && !(c.style & Hidden))
            ids.push_back(c.id);
    EXPECT_EQ(ids.size(), 8u);
    ids.insert(ids.end(), {IDC_FEED_STATUS, IDC_FLAG_STATUS, IDC_FEED_LAPS, IDC_FEED_TIME, IDC_RACE_TIME});
    for (int id : ids)
        EXPECT_FALSE(dlg.GetDlgItem(id)->toolTip().isEmpty()) << id;
    EXPECT_EQ(dlg.GetDlgItem(IDC_RACE_TIME)->toolTip(),
              "Race time: seconds (65.3), m:ss (1:05.3) or h:mm:ss (1:01:05)");
}

TEST_F(ConsoleWindow, RunsAsAMainWindowWithAMinimiseBox)
{
    CTavrelDlg dlg;
    bool shown = false, modal = true;
    QTimer::singleShot(0, &dlg, [&] {
        shown = dlg.isVisible();
        modal = dlg.isModal() || QApplication::activeModalWidget();
        dlg.close();
    });
    CTavrelApp::RunConsole(dlg);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(modal);
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.windowType(), Qt::Window); // a window of its own, not a dialog of another
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowTitleHint);
}

TEST_F(ConsoleWindow, AboutEntryOpensTheAboutBox)
{
    QByteArray caption, version;
    int opened = 0;
    hooks::SetModalHook([&](CDialogBase& d) {
        ++opened;
        caption = d.windowTitle().toLatin1();
        version = d.GetDlgItemText(1070);
        d.ClickButton(IDOK);
    });
    CTavrelDlg dlg;
    dlg.Create();
    dlg.OnSysCommand(0x0010);
    dlg.OnSysCommand(0x0013); // the low four bits do not matter
    dlg.OnSysCommand(0xF060); // any other command is not the About entry
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(caption, "About Tavrel");
    EXPECT_EQ(version, "1.0.0.17");
    EXPECT_FALSE(dlg.IsEnded());
}

TEST_F(ConsoleWindow, CloseCommandEndsTheConsole)
{
    CTavrelDlg dlg;
    dlg.Create();
    dlg.close();
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.ModalResult(), 0);
}

} // namespace
