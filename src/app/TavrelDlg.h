#pragma once
#include "app/ControlIds.h"
#include "io/CommThread.h"
#include "io/FeedLink.h"
#include "io/SerialPort.h"
#include "platform/DialogBase.h"
#include "platform/PaintPacer.h"
#include "race/ConsoleView.h"
#include "race/RaceConsole.h"
#include "race/SignPort.h"

#include <QByteArray>
#include <QIcon>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CGridCtrl;
class CLabel;
class ConsolePanel;
class PanelServer;
class QLabel;
class QColor;
class CLedButton;
class CSpinButtonCtrl;
class QSlider;

// Dialog template 102: the console window.
const DialogDef& ConsoleTemplate();
// Tool tips of the console's controls, by control id.
const std::vector<std::pair<int, const char*>>& ConsoleToolTips();

// The console window: the race console's face on the desktop. It owns the race console
// (race/RaceConsole), the sign's serial port and the feed link; its controls call the console's
// actions, and it shows what the console tells it (it is the console's ConsoleView and SignPort).
// No handler here keeps race state or builds a sign command. The handlers keep the console's
// routine names (OnDisplayLaps, OnTimerStart, OnFlagGreen, ...): app/ holds start-up, shutdown,
// timers, routing, the enable rules, the key filter, the sign's port and the feed's connection;
// manual/ the operator's handlers.
class CTavrelDlg : public CDialogBase, private ConsoleView, private SignPort
{
    Q_OBJECT
public:
    explicit CTavrelDlg(QWidget* parent = nullptr);
    ~CTavrelDlg() override;

    // The race console behind the window: its state for reading, its actions for the scenario
    // runner, tests and faces beside the window.
    RaceConsole& Console() { return m_console; }
    const RaceConsole& Console() const { return m_console; }
    // A member of the state table by its name, for the scenario runner and tests: the race
    // console's, the window's own (m_bLapsSpun, m_nPrevSelRow, m_bConnectBlink) and the feed
    // link's m_hConnectThread (0/1), m_bReconnecting and m_nReconnectTries. False for an
    // unknown name.
    bool GetStateByName(const QByteArray& name, QVariant& value) const;

    // The parts the window owns, for the scenario runner and tests.
    CSerialPort& SignSerialPort() { return m_SignPort; }
    CCommThread& FeedReader() { return m_link.reader(); }
    CGridCtrl* PositionsGrid() const { return m_gridPositions; }
    bool ConnectAttemptRunning() const { return m_link.attemptRunning(); }
    std::uint64_t ConnectAttemptNumber() const { return m_link.attemptNumber(); }
    bool Reconnecting() const { return m_link.reconnecting(); }
    int ReconnectTries() const { return m_link.reconnectTries(); }
    // The sign port is in a failure episode (the port's own record of it).
    bool SignFailing() const { return m_SignPort.FailureError() != 0; }
    // How long the feed may be silent before it counts as lost (tests shorten it).
    void SetFeedSilenceMs(int ms) { m_link.setSilenceMs(ms); }
    // A timing server sends a heartbeat every second: this long without a byte means the
    // connection is gone (a pulled cable never shows as a read failure).
    static constexpr int kFeedSilenceMs = 5000;
    // IDC_FEED_STATUS with no feed set, IDC_PORT_STATUS with no sign port chosen (ComPort 0).
    static constexpr const char* kNoFeedText = "no timing feed set: Network Connection...";
    static constexpr const char* kNoSignPortText = "no sign port chosen";

    // Controls by role.
    CLabel* Label(int id) const;
    CLedButton* Led(int id) const;
    CSpinButtonCtrl* LapsSpin() const;
    QSlider* BrightnessSlider() const;

    // The window menu's commands (IDM_ABOUTBOX opens the About box).
    void OnSysCommand(int command);
    // The operator panel while it serves (nullptr otherwise), and the line under the window
    // that says where it serves, or why not, and its last action.
    PanelServer* OperatorPanel() const { return m_panelServer.get(); }
    QString PanelLine() const;
    // Starts an attempt to connect to the feed unless one runs (automatic: a try of the
    // automatic reconnection, with no animation and no box on failure).
    bool StartConnectThread(bool automatic = false);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(int id) override;
    // A failed write to the sign ends the action; the port's failure episode (see write) has
    // said so already. Any other failure is shown in a box after the action.
    void OnActionFailed(const std::exception& failure) override;
    bool PreTranslateKey(QWidget* focus, QKeyEvent* event) override;
    void OnNotify(int id, int code, int row, int col) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // ---- Core (app/TavrelDlg.cpp) ----
    void routeControls();
    void UpdateControlStates();
    void ShowAboutBox();
    void showSystemMenu(const QPoint& globalPos);

    // ---- The sign's serial port (app/SignLink.cpp) ----
    void OnSetPort();
    void OnOpenPort();
    void OnClosePort();
    bool OpenSignPort();
    void CloseSignPort();
    // From the first failed write until a write goes through or the port is closed or opened
    // again (one failure episode) label IDC_PORT_STATUS says that the sign is not receiving, and
    // the failure's text is shown in a box once per episode: the countdown writes ten times a
    // second, and a box per write would bury the console. The box opens after the action that
    // failed, never inside it, so it cannot hold the feed's hand-off while it waits for OK.
    void signFailureStarted(const CSerialException& failure);
    void postFailureBox(const QByteArray& text, bool signWrite);
    // Label IDC_PORT_STATUS for an open port: "OPEN" on green, or the failure episode's text on
    // red; and "COM <port>: <rate> bps <state>" for the stored port and rate, on colour.
    void ShowSignReceiving(bool receiving);
    void ShowPortStatus(const char* state, const QColor& colour);

    // ---- The operator panel (app/PanelFace.cpp) ----
    // Serves the panel when the settings set it up; the line under the window says where, or
    // why not, and then the panel's last action and its address.
    void StartPanel();
    void StopPanel();
    void PanelActed(const QString& what, const QString& who);
    // What the panel shows may have changed: its open pages get the state again.
    void PanelFollow();

    // ---- The sign's options (app/SignSetup.cpp) ----
    void OnSetup();
    void OnDaktronicsOut();

    // ---- The feed's connection (app/FeedConnection.cpp) ----
    void OnUseDataFeed();
    void OnFeedSettings();
    void StopConnectThread();
    void ConnectFeedLink();
    void FeedConnected();
    void FeedAttemptFailed(const QByteArray& reason);
    void ShowFeedHealth(bool flowing);
    void ShowReconnecting();
    // Label IDC_FEED_STATUS names the feed target ("address:port"), on colour when one is given;
    // with no feed set (no address, or port 0) it says so, and where to set one.
    void ShowFeedTarget();
    void ShowFeedTarget(const QColor& colour);
    void ConnectBlinkTick();

    // ---- Display mode and laps (manual/DisplayMode.cpp) ----
    void OnDisplayOff();
    void OnDisplayLaps();
    void OnDisplayTime();
    void OnDisplayBoth();
    void OnDisplayTimeAttack();
    void OnLapsChange();
    void OnLapsSpin(int delta);
    void OnRMonCountdownLaps();
    void OnUseJPkt();
    void OnUseSR();
    void OnUseSP();

    // ---- Race time and countdown (manual/RaceTime.cpp) ----
    void OnRaceTimeKillFocus();
    void OnCountdown();
    void OnTimerSet();
    void OnTimerStart();
    void OnTimerStop();
    void OnTimerReset();

    // ---- Flags (manual/Flags.cpp) ----
    void OnFlagGreen();
    void OnFlagYellow();
    void OnFlagWhite();
    void OnFlagFinish();
    void OnFlagRed();
    void OnFlagOff();
    void OnFlagSign();

    // ---- Positions and DQ (manual/Positions.cpp) ----
    void SetupPositionsGrid();
    void OnGridEndEdit(int nRow);
    void SendAllPositions();
    void OnClearPositions();
    void OnMoveToTop();
    void OnMoveUp();
    void OnMoveDown();
    void OnMoveToBottom();
    void MovePosition(int nFrom, int nTo);
    void OnShowQualify();
    void OnShowEachLaptime();
    void OnClearDQ();
    int SelectedRow() const;

    // ---- Time of day, brightness, Refresh, Clear Board (manual/Board.cpp) ----
    void OnTimeOfDayEnable();
    void On24Hour();
    void OnBrightness();
    void OnRefresh();
    void OnClearBoard();

    // ---- ConsoleView: what the race console tells the window to show (app/ConsoleFace.cpp) ----
    void showFeedLaps(const QByteArray& text) override;
    void showFeedTime(const QByteArray& text) override;
    void showFlagStatus(const QByteArray& name, bool override) override;
    void showPositionCar(int nRow, const QByteArray& car) override;
    void showDQ(bool shown) override;
    void showTimeOfDay(const QByteArray& text) override;
    void feedLineSeen() override;
    void feedLineDone() override;
    void tickEvery(RaceTick tick, int periodMs) override;
    void showControlStates() override;
    void showOptions() override;
    void showFeedWanted(bool wanted) override;
    void showLapsCaption(bool lapsLeft) override;
    void showHandFlag(int flag) override;
    void showRaceTime(const QByteArray& text) override;
    void showDQNumber(const QByteArray& text) override;
    void showCountdown(bool running) override;
    void showPositionRows() override;
    void showPositionList(int movedTo) override;
    // What the feed's displays show, as the view calls above ask and as a line's end does.
    void ShowFeedLapsNow(const QByteArray& text);
    void ShowFeedTimeNow(const QByteArray& text);
    void ShowFlagStatusNow(const QByteArray& name, bool override);
    // ---- SignPort: the sign's serial port, with its failure episode and the lamp ----
    bool isOpen() const override;
    void write(const QByteArray& bytes) override;
    bool failing() const override;

    // ---- Owned components ----
    CSerialPort m_SignPort;
    CGridCtrl* m_gridPositions = nullptr; // control IDC_POSITIONS, owned by the window
    FeedLink m_link;
    QIcon m_hIcon;
    RaceConsole m_console{*this, *this};
    std::unique_ptr<ConsolePanel> m_panel;
    std::unique_ptr<PanelServer> m_panelServer;
    QLabel* m_panelStatus = nullptr; // the line under the window while the panel is set up
    // The displays a followed feed changes with nearly every line (the feed and sign lamps,
    // IDC_FEED_LAPS, IDC_FEED_TIME, IDC_FLAG_STATUS) repaint once a frame of this pacer.
    static constexpr int kFeedFrameMs = 40;
    PaintPacer m_feedPainting{kFeedFrameMs};
    // What the feed line being handled shows (its lamp, the sign lamp, the feed's labels, the
    // grid's rows), held from feedLineSeen until feedLineDone: the sign's bytes go out first.
    struct LineDisplays
    {
        bool open = false;
        bool feedLamp = false;
        bool signLamp = false;
        std::optional<QByteArray> laps;
        std::optional<QByteArray> time;
        std::optional<std::pair<QByteArray, bool>> flag;
        std::vector<std::pair<int, QByteArray>> cars;
    };
    LineDisplays m_lineDisplays;

    // ---- The window's own state ----
    bool m_bSignBoxPending = false; // a sign failure box is queued or open
    bool m_bLapsSpun = false;       // the laps spinner stepped; the laps field's change sends it
    int m_nPrevSelRow = 0;          // the row a selection change of the grid began on
    bool m_bConnectBlink = false;   // phase of the connecting animation of IDC_FEED_STATUS
};
