#include "app/TavrelDlg.h"
#include "controls/ControlMaker.h"
#include "controls/LedButton.h"
#include "controls/NumEdit.h"
#include "panel/ConsolePanel.h"
#include "panel/PanelServer.h"
#include "platform/Grid.h"
#include "platform/Hooks.h"
#include "platform/Icons.h"
#include "platform/Label.h"
#include "platform/ShadeButton.h"
#include "platform/SpinButton.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QSlider>
#include <utility>

namespace {
// The shading every shaded button of the console gets.
void shade(CShadeButtonST* b)
{
    if (b)
        b->SetShade(6, 8, 10, 0, 0);
}
} // namespace

namespace {
// The console is the application's main window: a window of its own (not a dialog tied to
// another), so the desktop gives it a taskbar entry, with a minimise box and a close box. Its
// size is fixed by its template, so there is nothing to maximise.
constexpr Qt::WindowFlags kMainWindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                             Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                             Qt::WindowCloseButtonHint;
} // namespace

CTavrelDlg::CTavrelDlg(QWidget* parent)
    : CDialogBase(ConsoleTemplate(), parent, kMainWindowFlags, &makeLampOrNumberEdit)
{
    m_hIcon = LoadIconResource(128);
    m_gridPositions = Item<CGridCtrl>(IDC_POSITIONS);
    for (const auto& [id, tip] : ConsoleToolTips())
        GetDlgItem(id)->setToolTip(QString::fromLatin1(tip));
    routeControls();
    ConnectFeedLink();
}

CTavrelDlg::~CTavrelDlg()
{
    // The window may go away without the close command (a test tearing down): make sure no
    // worker or reader outlives it.
    StopPanel();
    StopConnectThread();
    m_link.stop();
}

bool CTavrelDlg::GetStateByName(const QByteArray& name, QVariant& value) const
{
    if (name == "m_hConnectThread") {
        value = int(m_link.attemptRunning() ? 1 : 0);
        return true;
    }
    if (name == "m_bReconnecting") {
        value = int(m_link.reconnecting() ? 1 : 0);
        return true;
    }
    if (name == "m_nReconnectTries") {
        value = m_link.reconnectTries();
        return true;
    }
    // What only the window holds: the spinner's step, the grid's selection, the animation.
    if (name == "m_bLapsSpun" || name == "m_bConnectBlink") {
        value = int((name == "m_bLapsSpun" ? m_bLapsSpun : m_bConnectBlink) ? 1 : 0);
        return true;
    }
    if (name == "m_nPrevSelRow") {
        value = m_nPrevSelRow;
        return true;
    }
    return m_console.GetStateByName(name, value);
}

CLabel* CTavrelDlg::Label(int id) const { return Item<CLabel>(id); }
CLedButton* CTavrelDlg::Led(int id) const { return Item<CLedButton>(id); }
CSpinButtonCtrl* CTavrelDlg::LapsSpin() const { return Item<CSpinButtonCtrl>(IDC_LAPS_SPIN); }
QSlider* CTavrelDlg::BrightnessSlider() const { return Item<QSlider>(IDC_BRIGHTNESS); }

void CTavrelDlg::routeControls()
{
    using Handler = void (CTavrelDlg::*)();
    struct Row
    {
        int id;
        Ev ev;
        Handler handler;
    };
    // The routing table of the console window: control, event, handler.
    static const Row table[] = {
        {IDC_SET_PORT, Ev::Clicked, &CTavrelDlg::OnSetPort},
        {IDC_OPEN_PORT, Ev::Clicked, &CTavrelDlg::OnOpenPort},
        {IDC_CLOSE_PORT, Ev::Clicked, &CTavrelDlg::OnClosePort},
        {IDC_DAKTRONICS_OUT, Ev::Clicked, &CTavrelDlg::OnDaktronicsOut},
        {IDC_FEED_SETTINGS, Ev::Clicked, &CTavrelDlg::OnFeedSettings},
        {IDC_USE_DATA_FEED, Ev::Clicked, &CTavrelDlg::OnUseDataFeed},
        {IDC_USE_JPKT, Ev::Clicked, &CTavrelDlg::OnUseJPkt},
        {IDC_USE_SR, Ev::Clicked, &CTavrelDlg::OnUseSR},
        {IDC_USE_SP, Ev::Clicked, &CTavrelDlg::OnUseSP},
        {IDC_MODE_OFF, Ev::Clicked, &CTavrelDlg::OnDisplayOff},
        {IDC_MODE_LAPS, Ev::Clicked, &CTavrelDlg::OnDisplayLaps},
        {IDC_MODE_TIME, Ev::Clicked, &CTavrelDlg::OnDisplayTime},
        {IDC_MODE_BOTH, Ev::Clicked, &CTavrelDlg::OnDisplayBoth},
        {IDC_MODE_TIME_ATTACK, Ev::Clicked, &CTavrelDlg::OnDisplayTimeAttack},
        {IDC_LAPS, Ev::TextChanged, &CTavrelDlg::OnLapsChange},
        {IDC_RMON_COUNTDOWN_LAPS, Ev::Clicked, &CTavrelDlg::OnRMonCountdownLaps},
        {IDC_RACE_TIME, Ev::KillFocus, &CTavrelDlg::OnRaceTimeKillFocus},
        {IDC_COUNTDOWN, Ev::Clicked, &CTavrelDlg::OnCountdown},
        {IDC_TIMER_SET, Ev::Clicked, &CTavrelDlg::OnTimerSet},
        {IDC_TIMER_START, Ev::Clicked, &CTavrelDlg::OnTimerStart},
        {IDC_TIMER_STOP, Ev::Clicked, &CTavrelDlg::OnTimerStop},
        {IDC_TIMER_RESET, Ev::Clicked, &CTavrelDlg::OnTimerReset},
        {IDC_FLAG_GREEN, Ev::Clicked, &CTavrelDlg::OnFlagGreen},
        {IDC_FLAG_YELLOW, Ev::Clicked, &CTavrelDlg::OnFlagYellow},
        {IDC_FLAG_WHITE, Ev::Clicked, &CTavrelDlg::OnFlagWhite},
        {IDC_FLAG_FINISH, Ev::Clicked, &CTavrelDlg::OnFlagFinish},
        {IDC_FLAG_RED, Ev::Clicked, &CTavrelDlg::OnFlagRed},
        {IDC_FLAG_OFF, Ev::Clicked, &CTavrelDlg::OnFlagOff},
        {IDC_FLAG_SIGN, Ev::Clicked, &CTavrelDlg::OnFlagSign},
        {IDC_CLEAR_POS, Ev::Clicked, &CTavrelDlg::OnClearPositions},
        {IDC_SEND_ALL_POS, Ev::Clicked, &CTavrelDlg::SendAllPositions},
        {IDC_MOVE_TOP, Ev::Clicked, &CTavrelDlg::OnMoveToTop},
        {IDC_MOVE_UP, Ev::Clicked, &CTavrelDlg::OnMoveUp},
        {IDC_MOVE_DOWN, Ev::Clicked, &CTavrelDlg::OnMoveDown},
        {IDC_MOVE_BOTTOM, Ev::Clicked, &CTavrelDlg::OnMoveToBottom},
        {IDC_SHOW_QUALIFY, Ev::Clicked, &CTavrelDlg::OnShowQualify},
        {IDC_SHOW_EACH_LAPTIME, Ev::Clicked, &CTavrelDlg::OnShowEachLaptime},
        {IDC_CLEAR_DQ, Ev::Clicked, &CTavrelDlg::OnClearDQ},
        {IDC_TOD_ENABLE, Ev::Clicked, &CTavrelDlg::OnTimeOfDayEnable},
        {IDC_TOD_24HOUR, Ev::Clicked, &CTavrelDlg::On24Hour},
        {IDC_BRIGHTNESS, Ev::SliderReleased, &CTavrelDlg::OnBrightness},
        {IDC_REFRESH, Ev::Clicked, &CTavrelDlg::OnRefresh},
        {IDC_CLEAR_BOARD, Ev::Clicked, &CTavrelDlg::OnClearBoard},
        {IDC_SETUP, Ev::Clicked, &CTavrelDlg::OnSetup},
    };
    // What the operator types is the race console's input: each field's text goes to it as it
    // changes (the console's own writes included), before any handler of the field.
    static const struct
    {
        int id;
        void (RaceConsole::*type)(const QByteArray&);
    } typed[] = {{IDC_LAPS, &RaceConsole::typeLaps},
                 {IDC_RACE_TIME, &RaceConsole::typeRaceTime},
                 {IDC_DQ, &RaceConsole::typeDQ}};
    for (const auto& t : typed) {
        const int id = t.id;
        const auto type = t.type;
        Route(id, Ev::TextChanged, [this, id, type](int) { (m_console.*type)(GetDlgItemText(id)); });
    }
    for (const Row& r : table) {
        const Handler h = r.handler;
        Route(r.id, r.ev, [this, h](int) { (this->*h)(); });
    }
    Route(IDC_LAPS_SPIN, Ev::UpDownStep, [this](int delta) { OnLapsSpin(delta); });
}

bool CTavrelDlg::OnInitDialog()
{
    // The controls were bound when the window was built, and the About entry of the system menu
    // is a context menu of the window (see showSystemMenu); what is left starts with the icon.
    setWindowIcon(m_hIcon);
    // The colour labels get a 10-point bold font.
    for (int id : {IDC_FLAG_STATUS, IDC_FEED_LAPS, IDC_FEED_TIME, IDC_FEED_STATUS, IDC_PORT_STATUS})
        Label(id)->SetFontSize(10).SetFontBold(true);
    // The manual controls follow the (closed) port.
    UpdateControlStates();
    // The lamps.
    Led(IDC_SIGN_LED)->SetLedIcons(141, 142);
    Led(IDC_SIGN_LED)->SetFallbackTimer(TIMER_SIGN_LED, 125, 0);
    Led(IDC_FEED_LED)->SetLedIcons(141, 142);
    Led(IDC_FEED_LED)->SetFallbackTimer(TIMER_FEED_LED, 200, 0);
    Led(IDC_DQ_LED)->SetLedIcons(141, 165);
    // What a followed feed changes with nearly every line is painted once a frame: the sign's
    // bytes never wait behind a paint, and a burst of lines costs one paint a frame.
    for (int id : {IDC_FEED_LAPS, IDC_FEED_TIME, IDC_FLAG_STATUS})
        Label(id)->SetPaintPacer(&m_feedPainting);
    for (int id : {IDC_FEED_LED, IDC_SIGN_LED})
        Led(id)->SetPaintPacer(&m_feedPainting);
    // The port status shows the stored port and rate as closed.
    ShowPortStatus("CLOSED", kStatusRed);
    // The port buttons get their shading first.
    for (int id : {IDC_OPEN_PORT, IDC_CLOSE_PORT, IDC_SET_PORT})
        shade(Item<CShadeButtonST>(id));
    // The race options, read as the console without a window reads them (race/RaceSettings).
    m_console.loadOptions();
    ShowFeedTarget(kStatusRed);
    // The feed comes over the network (the serial transport's speed setting is kept as stored).
    m_link.reader().SetConnKind(0);
    m_link.reader().SetProtocol(6);
    // A console that followed the feed connects again at once.
    const RaceState& race = m_console.state();
    if (race.m_bFeedWanted) {
        CheckDlgButton(IDC_USE_DATA_FEED, true);
        if (StartConnectThread())
            m_bConnectBlink = true; // the first animation step shows the address
        showLapsCaption(race.m_bRMonCountdownLaps);
    }
    // The boxes and buttons show the options; a stored mode outside 0..4 ticks no button.
    showOptions();
    // The laps spinner's range.
    LapsSpin()->SetRange(0, 999);
    // The remaining shaded buttons and their icons; the flag buttons draw transparent.
    for (const ControlDef& c : Template().controls) {
        if (c.kind != CtlKind::ShadeButton && c.kind != CtlKind::ShadeCheck)
            continue;
        if (c.id == IDC_OPEN_PORT || c.id == IDC_CLOSE_PORT || c.id == IDC_SET_PORT)
            continue;
        auto* b = Item<CShadeButtonST>(c.id);
        shade(b);
        if (c.icon)
            b->SetIcon(c.icon, c.icon);
        if (c.kind == CtlKind::ShadeCheck)
            b->DrawTransparent(true);
    }
    // Brightness, 1 to 10.
    BrightnessSlider()->setRange(1, 10);
    BrightnessSlider()->setValue(race.m_nBrightness);
    // The positions grid.
    SetupPositionsGrid();
    // The race-time field starts empty.
    StartPanel();
    return true;
}

void CTavrelDlg::OnOK()
{
    // Enter never closes the console.
}

void CTavrelDlg::OnCancel()
{
    // The orderly shutdown of the close command: panel, port, connect attempt, feed worker,
    // window.
    StopPanel();
    if (m_SignPort.IsOpen())
        CloseSignPort();
    StopConnectThread();
    m_link.stop();
    EndDialog(0);
}

void CTavrelDlg::UpdateControlStates()
{
    // The race console decides which of its controls are offered; the window shows it, and
    // decides only its own port buttons.
    using C = ConsoleControl;
    static const std::pair<int, ConsoleControl> consoleControls[] = {
        {IDC_FLAG_GREEN, C::Flags},
        {IDC_FLAG_YELLOW, C::Flags},
        {IDC_FLAG_WHITE, C::Flags},
        {IDC_FLAG_FINISH, C::Flags},
        {IDC_FLAG_RED, C::Flags},
        {IDC_FLAG_OFF, C::Flags},
        {IDC_MODE_OFF, C::DisplayMode},
        {IDC_MODE_LAPS, C::DisplayMode},
        {IDC_MODE_TIME, C::DisplayMode},
        {IDC_MODE_BOTH, C::DisplayMode},
        {IDC_MODE_TIME_ATTACK, C::DisplayMode},
        {IDC_SEND_ALL_POS, C::SendAllPositions},
        {IDC_CLEAR_POS, C::ClearPositions},
        {IDC_BRIGHTNESS, C::Brightness},
        {IDC_CLEAR_BOARD, C::ClearBoard},
        {IDC_REFRESH, C::Refresh},
        {IDC_DQ, C::DQ},
        {IDC_CLEAR_DQ, C::DQ},
        {IDC_USE_SR, C::SignOptions},
        {IDC_USE_SP, C::SignOptions},
        {IDC_LAPS, C::Laps},
        {IDC_LAPS_SPIN, C::Laps},
        {IDC_RACE_TIME, C::RaceTime},
        {IDC_COUNTDOWN, C::CountdownBox},
        {IDC_TIMER_SET, C::TimerSet},
        {IDC_TIMER_START, C::TimerStart},
        {IDC_TIMER_RESET, C::TimerReset},
        {IDC_TIMER_STOP, C::TimerStop},
        {IDC_POSITIONS, C::Positions},
        {IDC_MOVE_TOP, C::Positions},
        {IDC_MOVE_UP, C::Positions},
        {IDC_MOVE_DOWN, C::Positions},
        {IDC_MOVE_BOTTOM, C::Positions},
        {IDC_TOD_ENABLE, C::TimeOfDay},
        {IDC_TOD_24HOUR, C::TimeOfDay},
    };
    for (const auto& [id, control] : consoleControls) {
        const ControlOffer offer = m_console.offered(control);
        if (offer.decided())
            EnableItem(id, offer.offered());
    }

    const bool open = m_SignPort.IsOpen();
    EnableItem(IDC_OPEN_PORT, !open);
    EnableItem(IDC_SET_PORT, !open);
    EnableItem(IDC_CLOSE_PORT, open);
    EnableItem(IDC_SETUP, true);
    if (!open)
        Led(IDC_DQ_LED)->SetLedState(0);
}

bool CTavrelDlg::PreTranslateKey(QWidget* focus, QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Space && (event->modifiers() & Qt::AltModifier)) {
        showSystemMenu(mapToGlobal(QPoint(0, 0)));
        return true;
    }
    if (key == Qt::Key_Escape)
        return true; // the console never closes on Escape
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    if (focus == m_gridPositions) {
        // Return in the grid moves the focus cell down one row (column 1); the last row stays.
        // With no focus cell (or one in the header row) the focus goes to the first position.
        const QPoint cell = m_gridPositions->GetFocusCell();
        const int next = qMax(cell.y() + 1, m_gridPositions->GetFixedRowCount());
        if (cell.y() < m_gridPositions->GetRowCount() - 1 && next < m_gridPositions->GetRowCount()) {
            m_gridPositions->SetFocusCell(next, 1);
            m_gridPositions->EnsureVisible(next, 1);
        }
        return true;
    }
    if (focus == GetDlgItem(IDC_RACE_TIME))
        RunAction([this] { m_console.sendRaceTime(); });
    else if (focus == GetDlgItem(IDC_LAPS))
        RunAction([this] { m_console.sendLaps(); });
    else if (focus == GetDlgItem(IDC_DQ))
        RunAction([this] { m_console.sendDQ(); });
    return false;
}

void CTavrelDlg::OnNotify(int id, int code, int row, int col)
{
    if (id != IDC_POSITIONS)
        return;
    switch (code) {
    case GVN_ENDLABELEDIT: OnGridEndEdit(row); break;
    case GVN_SELCHANGING: m_nPrevSelRow = row; break;
    case GVN_SELCHANGED: MovePosition(m_nPrevSelRow, row); break;
    default: break;
    }
}

void CTavrelDlg::OnSysCommand(int command)
{
    if ((command & 0xFFF0) == IDM_ABOUTBOX)
        ShowAboutBox();
}

void CTavrelDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // Only the window's own background (its page of controls, the frames drawn on it) opens the
    // window menu; controls keep their menus.
    const QWidget* under = childAt(event->pos());
    const bool background = !under || under == ControlPage() || under->isAncestorOf(ControlPage()) ||
                            qobject_cast<const QGroupBox*>(under) != nullptr;
    if (!background)
        return;
    showSystemMenu(event->globalPos());
}

void CTavrelDlg::showSystemMenu(const QPoint& globalPos)
{
    // Desktop window managers own the title-bar menu, so the console's window menu opens from
    // the window background (right click) and from Alt+Space: the About entry after a
    // separator, as on the system menu, and Close.
    QMenu menu(this);
    QAction* close = menu.addAction(QStringLiteral("&Close"));
    menu.addSeparator();
    QAction* about = menu.addAction(QStringLiteral("&About Tavrel..."));
    QAction* chosen = menu.exec(globalPos);
    if (chosen == about)
        OnSysCommand(IDM_ABOUTBOX);
    else if (chosen == close)
        OnCancel();
}
