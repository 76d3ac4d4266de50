#include "platform/DialogBase.h"
#include "platform/Grid.h"
#include "platform/Hooks.h"
#include "platform/Icons.h"
#include "platform/IpAddressCtrl.h"
#include "platform/Label.h"
#include "platform/Latin1Text.h"
#include "platform/ShadeButton.h"
#include "platform/SliderCtrl.h"
#include "platform/SpinButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace {
Qt::Alignment textAlignment(unsigned style, Qt::Alignment def)
{
    Qt::Alignment h = def & Qt::AlignHorizontal_Mask;
    if (style & AlignLeft)
        h = Qt::AlignLeft;
    if (style & AlignCenter)
        h = Qt::AlignHCenter;
    if (style & AlignRight)
        h = Qt::AlignRight;
    Qt::Alignment v = (style & VCenter) ? Qt::AlignVCenter : Qt::AlignTop;
    return h | v;
}

void styleEdit(QLineEdit* e, const ControlDef& c)
{
    e->setAlignment(textAlignment(c.style, Qt::AlignLeft) & Qt::AlignHorizontal_Mask);
    e->setFrame(c.style & Border);
    if (c.style & DigitsOnly)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
}

// Tab order is resource order over the tab stops (and the first radio of a group). Controls
// that never take the focus stay out of it.
void orderTab(const ControlDef& c, QWidget* w, QWidget*& prevTab)
{
    switch (c.kind) {
    case CtlKind::Static:
    case CtlKind::Label:
    case CtlKind::GroupBox:
    case CtlKind::LedButton:
    case CtlKind::IconStatic: return;
    default: break;
    }
    const bool tabStop = (c.style & TabStop) || (c.kind == CtlKind::RadioButton && (c.style & GroupStart));
    if (!tabStop && c.kind != CtlKind::RadioButton && c.kind != CtlKind::UpDown)
        w->setFocusPolicy(Qt::ClickFocus);
    if (tabStop) {
        if (prevTab)
            QWidget::setTabOrder(prevTab, w);
        prevTab = w;
    }
}
} // namespace

QFont CDialogBase::DialogFont()
{
    // DejaVu ships with every Debian desktop; at 8 pt it reads like the classic dialog font.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(8);
    return f;
}

static QSize baseUnits()
{
    static QSize units;
    if (!units.isValid()) {
        const QFontMetrics fm(CDialogBase::DialogFont());
        const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        const int avg = (fm.horizontalAdvance(alphabet) / 26 + 1) / 2;
        // DejaVu runs wider than the fonts the layout was drawn for: never go below 8 x 16
        // pixels, which fits every caption of every dialog without clipping.
        units = QSize(qMax(avg + 1, 8), qMax(fm.height() + 2, 16));
    }
    return units;
}

int CDialogBase::BaseUnitX() { return baseUnits().width(); }
int CDialogBase::BaseUnitY() { return baseUnits().height(); }

QRect CDialogBase::DluRect(int x, int y, int cx, int cy)
{
    const int bx = BaseUnitX(), by = BaseUnitY();
    return QRect(x * bx / 4, y * by / 8, cx * bx / 4, cy * by / 8);
}

CDialogBase::CDialogBase(const DialogDef& def, QWidget* parent, Qt::WindowFlags flags, ControlMaker maker)
    : QDialog(parent, flags), m_def(def), m_maker(maker)
{
    setObjectName(QString::number(def.resourceId));
    setWindowTitle(QString::fromLatin1(def.caption));
    setFont(DialogFont());
    build();
    qApp->installEventFilter(this);
}

CDialogBase::~CDialogBase() { qApp->removeEventFilter(this); }

QWidget* CDialogBase::page() { return m_page ? m_page.data() : this; }

QSize CDialogBase::LayoutSize() const { return DluRect(0, 0, m_def.cx, m_def.cy).size(); }

// The room the window may take: the screen's available area (without panels) less the window
// manager's frame as measured once the window is shown, and at least a title bar's height
// (before the window shows, or where the platform reports no title bar).
QSize CDialogBase::ScreenRoom() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return LayoutSize();
    QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize();
    frame = frame.expandedTo(
        QSize(0, std::max(kTitleBarAllowance, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this))));
    return s->availableGeometry().size() - frame;
}

void CDialogBase::FitToScreen()
{
    if (!m_page)
        return;
    const QSize layout = LayoutSize();
    const QSize room = ScreenRoom();
    // Where the screen has room for the layout, the window is the layout's size: it neither
    // shrinks below it (hiding controls) nor grows beyond it (nothing would fill the space).
    // Where it has not, the page scrolls in that direction, and the window takes the room the
    // screen has, with the scroll bar's width added across so the other direction still shows
    // whole where it can.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    QSize full = layout;
    for (int pass = 0; pass < 2; ++pass) {
        full = QSize(layout.width() + (full.height() > room.height() ? bar : 0),
                     layout.height() + (full.width() > room.width() ? bar : 0));
    }
    const QSize least = full.boundedTo(room).expandedTo(QSize(1, 1));
    setMinimumSize(least);
    setMaximumSize(full);
    const QSize fitted = size().expandedTo(least).boundedTo(full);
    if (size() != fitted)
        resize(fitted);
}

void CDialogBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_page)
        return;
    // The frame is known now, and the screen the window landed on.
    FitToScreen();
    if (!m_screenWatched && windowHandle()) {
        m_screenWatched = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this] { FitToScreen(); });
    }
}

void CDialogBase::ScrollToControl(QWidget* control)
{
    if (m_scroll && control)
        m_scroll->ensureWidgetVisible(control, 0, 0);
}

void CDialogBase::build()
{
    const QRect client = DluRect(0, 0, m_def.cx, m_def.cy);
    if (windowType() == Qt::Window) {
        // A main window (the console) keeps its controls on a page of the template's size in a
        // scroll area: on a screen too small for the layout (a laptop, a desktop scaled by 2)
        // the window is as large as the screen allows and every control can still be scrolled
        // to, instead of being cut off below the screen's edge or by a window manager that
        // shrinks the window.
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("page scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus);
        m_page = new QWidget;
        m_page->setObjectName(QStringLiteral("page"));
        m_page->setFixedSize(client.size());
        scroll->setWidget(m_page);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
        m_scroll = scroll;
        FitToScreen();
    } else {
        setFixedSize(client.size());
    }

    QWidget* prevTab = nullptr;
    std::vector<QWidget*> groupBoxes;
    std::vector<int> currentGroup;
    for (const ControlDef& c : m_def.controls) {
        QWidget* w = placeControl(c);
        if (c.kind == CtlKind::GroupBox)
            groupBoxes.push_back(w);
        collectRadioGroup(c, currentGroup);
        orderTab(c, w, prevTab);
        if (c.id != -1)
            connectControl(c.id, w);
    }
    if (!currentGroup.empty())
        m_radioGroups.push_back(currentGroup);
    // Group boxes are frames drawn behind the controls they surround and never take clicks.
    for (QWidget* g : groupBoxes) {
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        g->lower();
    }
    attachBuddies();
}

QWidget* CDialogBase::placeControl(const ControlDef& c)
{
    QWidget* w = createControl(c);
    w->setGeometry(DluRect(c.x, c.y, c.cx, c.cy));
    if (c.id != -1) {
        w->setObjectName(QString::number(c.id));
        m_controls.insert(c.id, w);
    }
    if (c.style & Hidden)
        w->setHidden(true);
    if (c.style & Disabled)
        w->setEnabled(false);
    return w;
}

// A radio group runs from a GroupStart radio (or the first radio after other controls) to the
// next GroupStart control of any kind.
void CDialogBase::collectRadioGroup(const ControlDef& c, std::vector<int>& currentGroup)
{
    const bool isRadio = c.kind == CtlKind::RadioButton;
    const bool starts = (c.style & GroupStart) || (isRadio && currentGroup.empty());
    if (starts) {
        if (!currentGroup.empty())
            m_radioGroups.push_back(currentGroup);
        currentGroup.clear();
    }
    if (isRadio)
        currentGroup.push_back(c.id);
}

// Buddy of an up-down control: the edit before it in resource order.
void CDialogBase::attachBuddies()
{
    for (size_t i = 1; i < m_def.controls.size(); ++i) {
        if (m_def.controls[i].kind != CtlKind::UpDown)
            continue;
        auto* spin = Item<CSpinButtonCtrl>(m_def.controls[i].id);
        auto* buddy = Item<QLineEdit>(m_def.controls[i - 1].id);
        if (spin && buddy)
            spin->SetBuddy(buddy);
    }
}

QWidget* CDialogBase::createControl(const ControlDef& c)
{
    if (QWidget* made = m_maker ? m_maker(c, page()) : nullptr) {
        if (auto* e = qobject_cast<QLineEdit*>(made))
            styleEdit(e, c);
        return made;
    }
    const QString text = QString::fromLatin1(c.text ? c.text : "");
    switch (c.kind) {
    case CtlKind::PushButton:
    case CtlKind::DefPushButton: {
        // Only the template's default button is ever the dialog's default. A Qt push button
        // left auto-default would become the default by taking the focus, and the first one
        // in the tab order becomes it when the window shows: Return on a check box would then
        // press it. A focused push button still takes Return itself (keyPressEvent).
        auto* b = new QPushButton(text, page());
        b->setAutoDefault(false);
        b->setDefault(c.kind == CtlKind::DefPushButton);
        return b;
    }
    case CtlKind::CheckBox: {
        auto* b = new QCheckBox(text, page());
        if (c.style & TextLeft)
            b->setLayoutDirection(Qt::RightToLeft);
        return b;
    }
    case CtlKind::RadioButton: {
        auto* b = new QRadioButton(text, page());
        b->setAutoExclusive(false);
        return b;
    }
    case CtlKind::Edit:
    case CtlKind::NumEdit:
    case CtlKind::TimeEdit: {
        auto* e = new QLineEdit(page());
        styleEdit(e, c);
        return e;
    }
    case CtlKind::UpDown: return new CSpinButtonCtrl(page());
    case CtlKind::Slider: {
        auto* s = new CSliderCtrl(page());
        s->setTickPosition(QSlider::TicksLeft);
        s->setTickInterval(1);
        s->setPageStep(1);
        return s;
    }
    case CtlKind::ListBox: {
        auto* l = new QListWidget(page());
        l->setSortingEnabled(c.style & Sorted);
        return l;
    }
    case CtlKind::ComboBox: {
        auto* cb = new QComboBox(page());
        cb->setEditable(true);
        cb->setInsertPolicy(QComboBox::NoInsert);
        return cb;
    }
    case CtlKind::Static:
    case CtlKind::Label: {
        QLabel* l = c.kind == CtlKind::Label ? new CLabel(page()) : new QLabel(page());
        l->setText(text);
        l->setAlignment(textAlignment(c.style, Qt::AlignLeft));
        l->setTextFormat(Qt::PlainText);
        // A centred static text wraps at word boundaries, as "COM 1: 9600 bps" over "CLOSED".
        l->setWordWrap(!(c.style & AlignRight));
        if (c.style & Sunken)
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        else if (c.style & Border)
            l->setFrameStyle(QFrame::Box | QFrame::Plain);
        return l;
    }
    case CtlKind::GroupBox: {
        auto* g = new QGroupBox(text, page());
        if (c.style & TitleCenter)
            g->setAlignment(Qt::AlignHCenter);
        return g;
    }
    case CtlKind::Grid: return new CGridCtrl(page());
    case CtlKind::IpAddress: return new CIpAddressCtrl(page());
    case CtlKind::ShadeButton:
    case CtlKind::ShadeCheck: {
        auto* b = new CShadeButtonST(page());
        b->setText(text);
        b->setCheckable(c.kind == CtlKind::ShadeCheck);
        b->setAutoDefault(false);
        return b;
    }
    case CtlKind::LedButton: break; // a lamp only where the dialog's maker builds one
    case CtlKind::IconStatic: {
        auto* l = new QLabel(page());
        l->setPixmap(LoadIconResource(c.icon).pixmap(32, 32));
        return l;
    }
    }
    return new QWidget(page());
}

void CDialogBase::connectControl(int id, QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (qobject_cast<QRadioButton*>(w))
            connect(b, &QAbstractButton::clicked, this, [this, id] { radioClicked(id); });
        connect(b, &QAbstractButton::clicked, this, [this, id] {
            if (id == IDOK && !m_routes.count({id, int(Ev::Clicked)}))
                RunAction([this] { OnOK(); });
            else if (id == IDCANCEL && !m_routes.count({id, int(Ev::Clicked)}))
                RunAction([this] { OnCancel(); });
            else
                dispatch(id, Ev::Clicked, 0);
        });
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        connect(e, &QLineEdit::textChanged, this, [this, id] { dispatch(id, Ev::TextChanged, 0); });
    } else if (auto* spin = qobject_cast<CSpinButtonCtrl*>(w)) {
        connect(spin, &CSpinButtonCtrl::aboutToStep, this, [this, id](int d) { dispatch(id, Ev::UpDownStep, d); });
    } else if (auto* s = qobject_cast<CSliderCtrl*>(w)) {
        // Every mouse press on the track bar ends in one notice: on the handle or beside it.
        connect(s, &QSlider::sliderReleased, this, [this, id] { dispatch(id, Ev::SliderReleased, 0); });
        connect(s, &CSliderCtrl::channelReleased, this, [this, id] { dispatch(id, Ev::SliderReleased, 0); });
    } else if (auto* g = qobject_cast<CGridCtrl*>(w)) {
        connect(g, &CGridCtrl::notice, this, [this, id](int code, int row, int col) {
            RunAction([this, id, code, row, col] { OnNotify(id, code, row, col); });
        });
    }
}

void CDialogBase::radioClicked(int id)
{
    // An auto radio button stays ticked when clicked again and unticks the rest of its group.
    for (const auto& group : m_radioGroups) {
        if (std::find(group.begin(), group.end(), id) == group.end())
            continue;
        for (int other : group)
            if (auto* r = Item<QAbstractButton>(other))
                r->setChecked(other == id);
    }
}

void CDialogBase::Route(int id, Ev ev, std::function<void(int)> handler)
{
    m_routes.emplace(std::make_pair(id, int(ev)), std::move(handler));
}

void CDialogBase::dispatch(int id, Ev ev, int arg)
{
    auto range = m_routes.equal_range({id, int(ev)});
    for (auto it = range.first; it != range.second; ++it) {
        const auto& handler = it->second;
        RunAction([&] { handler(arg); });
    }
}

void CDialogBase::RunAction(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& failure) {
        OnActionFailed(failure);
    }
}

void CDialogBase::OnActionFailed(const std::exception& failure) { TvMessageBox(this, QByteArray(failure.what())); }

QWidget* CDialogBase::GetDlgItem(int id) const { return m_controls.value(id, nullptr); }

QByteArray CDialogBase::GetDlgItemText(int id) const
{
    QWidget* w = GetDlgItem(id);
    if (!w)
        return {};
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return latin1Text(e->text());
    if (auto* l = qobject_cast<QLabel*>(w))
        return latin1Text(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return latin1Text(b->text());
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return latin1Text(cb->currentText());
    if (auto* ip = qobject_cast<CIpAddressCtrl*>(w))
        return ip->GetText();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return latin1Text(g->title());
    return {};
}

void CDialogBase::SetDlgItemText(int id, const QByteArray& text)
{
    QWidget* w = GetDlgItem(id);
    if (!w)
        return;
    const QString s = QString::fromLatin1(text);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(s);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(s);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(s);
    else if (auto* cb = qobject_cast<QComboBox*>(w))
        cb->setEditText(s);
    else if (auto* ip = qobject_cast<CIpAddressCtrl*>(w))
        ip->SetText(text);
}

bool CDialogBase::IsDlgButtonChecked(int id) const
{
    auto* b = Item<QAbstractButton>(id);
    return b && b->isChecked();
}

void CDialogBase::CheckDlgButton(int id, bool checked)
{
    if (auto* b = Item<QAbstractButton>(id)) {
        if (!b->isCheckable())
            b->setCheckable(true);
        b->setChecked(checked);
    }
}

void CDialogBase::EnableItem(int id, bool enable)
{
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(enable);
}

bool CDialogBase::IsItemEnabled(int id) const
{
    QWidget* w = GetDlgItem(id);
    return w && w->isEnabled();
}

void CDialogBase::SetTimer(int id, int periodMs)
{
    QTimer*& t = m_timers[id];
    if (!t) {
        t = new QTimer(this);
        t->setTimerType(Qt::PreciseTimer);
        connect(t, &QTimer::timeout, this, [this, id] { DeliverTimer(id); });
    }
    t->start(periodMs);
}

void CDialogBase::KillTimer(int id)
{
    auto it = m_timers.find(id);
    if (it != m_timers.end() && it->second)
        it->second->stop();
}

bool CDialogBase::IsTimerRunning(int id) const
{
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second && it->second->isActive();
}

int CDialogBase::TimerPeriod(int id) const { return IsTimerRunning(id) ? m_timers.at(id)->interval() : 0; }

bool CDialogBase::ClickButton(int id)
{
    auto* b = Item<QAbstractButton>(id);
    if (!b || !b->isEnabled() || b->isHidden())
        return false;
    b->click();
    return true;
}

int CDialogBase::DoModal()
{
    if (ModalRunsEnded()) {
        // The process is ending: the dialog is not opened, as if cancelled at once.
        m_bEnded = true;
        m_nResult = IDCANCEL;
        return m_nResult;
    }
    m_bEnded = false;
    m_nResult = 0;
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    if (const auto& hook = hooks::ModalHookFn()) {
        hook(*this);
        if (!m_bEnded)
            EndDialog(IDCANCEL);
        return m_nResult;
    }
    exec();
    return m_nResult;
}

void CDialogBase::Create()
{
    m_bEnded = false;
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    show();
}

void CDialogBase::EndDialog(int result)
{
    m_bEnded = true;
    m_nResult = result;
    QDialog::done(result);
}

void CDialogBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    const bool plain =
        !event->modifiers() || (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        pressReturn();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Return that no control claimed: a focused push button presses itself; otherwise the
// template's default button is pressed, and a dialog without one gets its OK command.
void CDialogBase::pressReturn()
{
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    if (focused && !focused->isCheckable() && focused->window() == this) {
        if (focused->isEnabled())
            focused->click();
        return;
    }
    for (const ControlDef& c : m_def.controls) {
        if (c.kind != CtlKind::DefPushButton)
            continue;
        if (auto* b = Item<QPushButton>(c.id); b && b->isVisible()) {
            if (b->isEnabled())
                b->click();
            return;
        }
    }
    RunAction([this] { OnOK(); });
}

void CDialogBase::reject()
{
    // The close box and system-menu Close arrive here: the Cancel command.
    OnCancel();
}

void CDialogBase::accept() { OnOK(); }

bool CDialogBase::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::FocusOut) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            // A key travels up from the focused control to its parents; the filter looks at it
            // once, on its first delivery.
            if (type == QEvent::KeyPress && (w == QApplication::focusWidget() || !QApplication::focusWidget())) {
                if (PreTranslateKey(w, static_cast<QKeyEvent*>(event)))
                    return true;
            } else if (type == QEvent::FocusOut) {
                const QString name = w->objectName();
                bool ok = false;
                const int id = name.toInt(&ok);
                if (ok && m_controls.value(id) == w)
                    dispatch(id, Ev::KillFocus, 0);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
