#pragma once
#include "app/ControlIds.h"
#include "feed/CompetitorTable.h"
#include "platform/CommThread.h"
#include "platform/DialogBase.h"
#include "platform/FeedLink.h"
#include "platform/PerfTimer.h"
#include "platform/SerialPort.h"
#include "race/ConsoleView.h"
#include "race/FeedInterpreter.h"
#include "race/RaceState.h"
#include "race/SignPort.h"
#include "race/SignWriter.h"

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QTime>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CGridCtrl;
class CLabel;
class QColor;
class CLedButton;
class CSpinButtonCtrl;
class QSlider;

// Dialog template 102: the console window.
const DialogDef& ConsoleTemplate();
// Tool tips of the console's controls, by control id.
const std::vector<std::pair<int, const char*>>& ConsoleToolTips();

// The console window. The race lives in its model (src/race: RaceState, SignWriter,
// FeedInterpreter); every handler keeps the console's routine name and reads its widget, calls
// the model and shows what it says. The window's own routines are in app/ (start-up, shutdown,
// timers, routing, enable rules, the key filter, the sign link, the feed connection) and
// manual/ (the operator's handlers).
class CTavrelDlg : public CDialogBase, private ConsoleView, private SignPort
{
    Q_OBJECT
public:
    explicit CTavrelDlg(QWidget* parent = nullptr);
    ~CTavrelDlg() override;

    // The race and the options, and the model that works on them. The window shows them and
    // hands them what the operator does; it never keeps race state in a widget.
    RaceState& Race() { return m_race; }
    const RaceState& Race() const { return m_race; }
    SignWriter& Writer() { return m_writer; }

    // The parts the console owns, for the scenario runner and tests.
    CSerialPort& SignSerialPort() { return m_SignPort; }
    CCommThread& FeedReader() { return m_link.reader(); }
    CGridCtrl* PositionsGrid() const { return m_gridPositions; }
    CPerfTimer& CountdownClock() { return m_PerfTimer; }
    bool ConnectAttemptRunning() const { return m_link.attemptRunning(); }
    std::uint64_t ConnectAttemptNumber() const { return m_link.attemptNumber(); }
    bool Reconnecting() const { return m_link.reconnecting(); }
    int ReconnectTries() const { return m_link.reconnectTries(); }
    bool SignFailing() const { return m_bSignFailing; }
    // How long the feed may be silent before it counts as lost (tests shorten it).
    void SetFeedSilenceMs(int ms) { m_link.setSilenceMs(ms); }

    // A member of the state table by its name, for the scenario runner and tests (the race
    // state's, and the feed link's m_hConnectThread (0/1), m_bReconnecting and m_nReconnectTries).
    // False for an unknown name.
    bool GetStateByName(const QByteArray& name, QVariant& value) const;

    // The local time of day the console shows; tests and the scenario runner can fix it.
    static void SetLocalTimeSource(std::function<QTime()> source);
    static QTime LocalTimeNow();

    // ---- Core (app/) ----
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(int id) override;
    void UpdateControlStates();
    void OnSysCommand(int command);
    void ShowAboutBox();

    // ---- Sign serial link (app/SignLink.cpp) ----
    void OnSetPort();
    void OnOpenPort();
    void OnClosePort();
    bool OpenSignPort();
    void CloseSignPort();
    // A failed write to the sign ends the action. From the first failed write until a write
    // goes through or the port is closed or opened again (one failure episode) label 1006 says
    // that the sign is not receiving, and the failure's text is shown in a box once per episode:
    // the countdown writes ten times a second, and a box per write would bury the console.
    // Every failure box opens after the action that failed, never inside it, so a box cannot
    // hold the feed's hand-off while it waits for OK.
    void OnActionFailed(const std::exception& failure) override;
    // Label 1006 for an open port: "OPEN" on green, or the failure episode's text on red.
    void ShowSignReceiving(bool receiving);
    // Label 1006: "COM <port>: <rate> bps <state>" for the stored port and rate, on colour.
    void ShowPortStatus(const char* state, const QColor& colour);

    // ---- Sign command language (app/SignOutput.cpp) ----
    int SendToSign(const QByteArray& command);
    void SendFlag(int nFlag, bool bForce);
    void SendLaps(unsigned char mode);
    void SendRaceTime(bool bForce);
    void SendPosition(int nPos, QByteArray strText, bool bForce);
    void SendDQ();
    void SendTimeOfDay();

    // ---- Record form (app/RecordOutput.cpp) ----
    void OnDaktronicsOut();
    void SendPositionRecord(int nRow);

    // ---- Feed (feed/) ----
    void AddCompetitor(const QByteArray& strRegNo, const QByteArray& strCarNo);
    QByteArray FindCarNo(const QByteArray& strRegNo) const;
    QByteArray FindLapTime(const QByteArray& strRegNo) const;
    void StoreLapTime(const QByteArray& strRegNo, const QByteArray& strLapTime);
    void OnUseDataFeed();
    // automatic: a try of the automatic reconnection (no animation, no box on failure).
    bool StartConnectThread(bool automatic = false);
    void StopConnectThread();
    void OnFeedSettings();
    // Lost-connection watch (the link's): the label turns red when the connection goes quiet or
    // fails, or a round of automatic tries begins.
    void CheckFeedHealth();
    // Label 1043 names the feed target ("address:port"), on colour when one is given; with no
    // feed set (no address, or port 0) it says so, and where to set one.
    void ShowFeedTarget();
    void ShowFeedTarget(const QColor& colour);
    static constexpr const char* kNoFeedText = "no timing feed set: Network Connection...";
    // Label 1006 with no sign port chosen (ComPort 0).
    static constexpr const char* kNoSignPortText = "no sign port chosen";
    // The interpretation of one feed line (the model's FeedInterpreter); the feed link hands it
    // each line. Public so that the fuzzer and tests can drive it without a connection.
    void HandleFeedLine(const QByteArray& line);
    // A timing server sends a heartbeat every second: this long without a byte means the
    // connection is gone (a pulled cable never shows as a read failure). Tests shorten it.
    static constexpr int kFeedSilenceMs = 5000;

    // ---- Automatic reconnection of a lost feed (app/FeedConnection.cpp, app/FeedLink) ----
    // With the option "Reconnect automatically" on, a connection that was up and is lost is
    // tried again by itself until it is back or "Use Data Feed" is cleared.
    static bool AutoReconnectOn();
    // The next try now (also the tick of TIMER_FEED_RECONNECT).
    void ReconnectNow();
    // Ends the tries; the count of the last round stays for the record.
    void EndReconnect();
    // The pause before the try after failed try number tries: 1, 2, 4, 8 s, then 10 s.
    static int ReconnectPauseMs(int tries);
    // What a new connection does on the console's thread before its first line is handed over.
    void FeedConnectedStep();
    void ShowReconnecting();

    // ---- Display mode and laps (manual/DisplayMode.cpp) ----
    void OnDisplayOff();
    void OnDisplayLaps();
    void OnDisplayTime();
    void OnDisplayBoth();
    void OnDisplayTimeAttack();
    // A mode button's work: the mode is chosen, stored and sent (only with the port open).
    void SelectDisplayMode(int mode);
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
    void OnCountdownTick();
    // The countdown clock runs (Start was pressed and neither Stop nor the end came since).
    bool CountdownRunning() const;
    // The feed takes the time field over: a running countdown stops where it is.
    void StopCountdownForFeed();

    // ---- Flags (manual/Flags.cpp) ----
    void OnFlagGreen();
    void OnFlagYellow();
    void OnFlagWhite();
    void OnFlagFinish();
    void OnFlagRed();
    void OnFlagOff();
    void OnFlagSign();
    // Unticks every flag box: the feed has the flag, and a ticked box would claim an override.
    void ClearFlagBoxes();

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

    // ---- Time of day, brightness, refresh, clear (manual/Board.cpp) ----
    void OnTimeOfDayEnable();
    void On24Hour();
    void OnBrightness();
    void OnRefresh();
    void RefreshFlag();
    void OnClearBoard();
    void ResetSentState();

    // ---- Setup dialog (app/SignSetup.cpp) ----
    void OnSetup();

    // Controls by role.
    CLabel* Label(int id) const;
    CLedButton* Led(int id) const;
    CSpinButtonCtrl* LapsSpin() const;
    QSlider* BrightnessSlider() const;

protected:
    bool PreTranslateKey(QWidget* focus, QKeyEvent* event) override;
    void OnNotify(int id, int code, int row, int col) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // ---- ConsoleView: what the model tells the window to show ----
    void showFeedLaps(const QByteArray& text) override;
    void showFeedTime(const QByteArray& text) override;
    void showFlagStatus(const QByteArray& name, bool override) override;
    void showPositionCar(int nRow, const QByteArray& car) override;
    void showDQ(bool shown) override;
    void showTimeOfDay(const QByteArray& text) override;
    void feedLineSeen() override;
    // ---- SignPort: the sign's serial port, with the failure episode and the lamp ----
    bool isOpen() const override;
    void write(const QByteArray& bytes) override;

    // ---- Owned components ----
    CSerialPort m_SignPort;
    CGridCtrl* m_gridPositions = nullptr; // control 1009, owned by the window
    FeedLink m_link;
    CPerfTimer m_PerfTimer;
    QIcon m_hIcon;
    bool m_bSignFailing = false;    // in a failure episode
    bool m_bSignBoxPending = false; // a sign failure box is queued or open

    // ---- The race model ----
    RaceState m_race;
    SignWriter m_writer{m_race, *this, *this};
    FeedInterpreter m_interpreter{m_race, m_writer, *this};

    void routeControls();
    // The feed link's signals, and what the console does for them.
    void ConnectFeedLink();
    void FeedConnected();
    void FeedAttemptFailed(const QByteArray& reason);
    void ShowFeedHealth(bool flowing);
    void showSystemMenu(const QPoint& globalPos);
};
