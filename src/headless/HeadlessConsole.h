#pragma once
#include "io/FeedLink.h"
#include "io/SerialPort.h"
#include "panel/ConsolePanel.h"
#include "panel/PanelConfig.h"
#include "panel/PanelServer.h"
#include "race/ConsoleView.h"
#include "race/RaceConsole.h"
#include "race/SignPort.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

// The console without a window: a face of the race console, run from the settings file alone,
// for a machine beside the sign with no one at it. It owns a RaceConsole and is its sign port
// (the stored serial port) and its view (a log, and the clocks the console asks it to tick), and
// everything it does to the race or the sign is one of the console's actions. It does what the
// window does with the sign port open and "Use Data Feed" ticked, so that the same settings and
// the same feed give the sign the same bytes; and what an operator would do there by hand:
//   - the sign port is opened at start, before the feed is connected; a port that is missing or
//     fails is tried again every kSignRetryMs until it opens. Whenever it opens the sign is given
//     its board anew (RaceConsole::signPortOpenedAnew: the stored display mode as its button
//     sends it, and while the feed is followed every row and the flag, then the time of day when
//     it is on): a sign powered up in another mode, or one that comes back after being away,
//     shows the board. A write the sign does not take starts a failure episode as in the window;
//     a device that has gone is closed and tried again, noticed as it hangs up, without waiting
//     for the next write;
//   - the feed is followed with the automatic reconnection always on, from the first attempt:
//     a server not there yet is tried until it answers, and why a try failed is said when it is
//     new;
//   - the time of day goes to the sign when the settings say so (TimeOfDay), kept up to date as
//     the window's switch keeps it;
//   - the operator panel serves when the settings set it up (PanelListen and a panel password):
//     its actions are the console's, logged with the address they came from; a setup it
//     cannot serve is said and the sign runs on without it, and a reread that changes the
//     panel's keys serves the new setup only when it can, keeping the running panel otherwise;
//   - the settings are only read (again on reloadSettings, SIGHUP), never written.
// Every event is one line for the log (no colour, fit for the journal); verbose adds each
// command written to the sign.
class HeadlessConsole : public QObject, private ConsoleView, private SignPort
{
    Q_OBJECT
public:
    using LogSink = std::function<void(const QString&)>;
    static constexpr int kSignRetryMs = 1000;

    HeadlessConsole(bool verbose, LogSink sink);
    ~HeadlessConsole() override;
    HeadlessConsole(const HeadlessConsole&) = delete;
    HeadlessConsole& operator=(const HeadlessConsole&) = delete;

    // Reads the options from the loaded settings, opens the sign port and starts to follow the
    // feed. False, with the reason in why, when the sign port is held by another program: a
    // second console must not fight over the sign.
    bool start(QString& why);
    // New settings were taken (the caller has judged the file whole): what changed takes effect
    // (a new sign port or rate reopens the port, a new feed target connects anew, a new display
    // mode is sent as a mode button sends it, the time of day is switched as its boxes switch
    // it; the other options apply from the feed's next records).
    void reloadSettings();
    // The orderly end: the feed link and its worker, then the sign port.
    void stop();

    // Whether a try of a round of reconnection is worth a line in the log: the first ten, then
    // every tenth, so a timing program that is off all night (a try every 10 s) does not fill
    // the journal.
    static bool reconnectTryWorthSaying(int tries);

private:
    // ---- ConsoleView: nothing to show without a window but the console's clocks ----
    void tickEvery(RaceTick tick, int periodMs) override;
    // ---- SignPort ----
    bool isOpen() const override;
    bool failing() const override;
    void write(const QByteArray& bytes) override;

    void log(const QString& line) const { m_log(line); }
    QString signName() const;
    // One action of the console; a failed sign write ends it (write reports it): false then.
    // Open panel pages are told the console changed either way.
    bool runAction(const std::function<void()>& action);
    // episodeSaid: the port was in a failure episode already, which was said.
    void signWriteFailed(const CSerialException& failure, bool episodeSaid);
    // Opens the port the settings name. atStart: a port held by another program refuses the
    // start (false, why). Otherwise a failure is said once and retried.
    bool openSign(bool atStart, QString& why);
    // Why the port did not open, naming the port as configured and the device tried.
    QString openFailureText() const;
    // Something to read on the sign's line, or the device hung up (pulled, the far end gone).
    void signReadable();
    // The device went away under the open port (error: why): it is let go and tried again.
    void signGone(int error);
    void closeSign();
    void retrySign();
    void startFeed();
    void onReconnectTry(int tries);
    void onTryFailed(const QByteArray& reason);
    // The time of day as the settings give it (TimeOfDay), switched as the window's boxes
    // switch it when it differs from what the console shows.
    void applyTimeOfDay();
    void setTimer(int id, int ms);
    void killTimer(int id);
    // The operator panel as the settings set it up (start), and again after a reread.
    void startPanel();
    void reloadPanel();
    // Serves config with a new server: true when it serves (the message is logged either way).
    bool servePanel(const PanelConfig& config);
    void panelFollow();

    bool m_verbose;
    LogSink m_log;
    CSerialPort m_sign;
    int m_signPort = 0; // the port and rate the sign was opened with (or is tried at)
    int m_signBaud = 0;
    QString m_lastSignFailure; // said once until it changes or the port opens
    QTimer m_signRetry;
    std::unique_ptr<QSocketNotifier> m_signWatch; // the open port's hang-up
    // The console's clocks, ticking while it asks (tickEvery).
    QTimer m_countdownTick;
    QTimer m_timeOfDayTick;
    // The link's timers, made as it arms them; declared before the link, which kills them
    // again as it ends.
    std::map<int, std::unique_ptr<QTimer>> m_timers;
    FeedLink m_link;
    bool m_feedUp = false;
    QByteArray m_lastTryFailure; // said once until it changes or a try connects

    RaceConsole m_console{*this, *this};
    // The panel's face of the console, and its server while it serves; declared after the
    // console they act on, so they end before it.
    ConsolePanel m_panel{m_console, {}};
    std::unique_ptr<PanelServer> m_panelServer;
    PanelConfig m_panelConfig; // the setup last taken from the settings
};
