#include "headless/HeadlessConsole.h"

#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "sign/SignCommands.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

namespace {

QString feedTarget(const RaceState& race)
{
    return QString::fromLatin1(FeedLink::targetName(race.m_strFeedAddress, race.m_nFeedPort));
}

// The time of day the settings ask for: TimeOfDay 1 is the 12-hour form, 2 the 24-hour form,
// anything else (0, or a number only a hand-edited file holds) none.
struct TimeOfDayChoice
{
    bool on = false;
    bool hours24 = false;
};

TimeOfDayChoice storedTimeOfDay()
{
    const int stored = ReadOptionalSetting(kTimeOfDayKey);
    return {stored == 1 || stored == 2, stored == 2};
}

// A command as the log shows it: printable ASCII as it is, the closing CR left out, any other
// byte as \xNN (names from the feed may carry Windows-1252 bytes).
QString printable(const QByteArray& command)
{
    QByteArray body = command;
    if (body.endsWith('\r'))
        body.chop(1);
    QString out;
    for (const char c : body) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString modeName(int mode)
{
    switch (mode) {
    case MODE_OFF: return QStringLiteral("Off");
    case MODE_LAPS: return QStringLiteral("Laps");
    case MODE_TIME: return QStringLiteral("Time");
    case MODE_BOTH: return QStringLiteral("Both");
    case MODE_TIME_ATTACK: return QStringLiteral("Time Attack");
    default: return QStringLiteral("%1 (none the sign knows)").arg(mode);
    }
}

// A busy port is another program's (or another console's): EACCES is no right to it, which
// retrying may cure (the user joins the dialout group, a udev rule changes).
bool heldByAnother(int error) { return error == EBUSY || error == EAGAIN || error == EWOULDBLOCK; }

QString retryText()
{
    const int seconds = HeadlessConsole::kSignRetryMs / 1000;
    return seconds == 1 ? QStringLiteral("every second") : QStringLiteral("every %1 s").arg(seconds);
}

} // namespace

HeadlessConsole::HeadlessConsole(bool verbose, LogSink sink)
    : m_verbose(verbose), m_log(std::move(sink)),
      m_panel(m_console, ConsolePanel::Face{[this] { return m_feedUp; },
                                            [this](const std::function<void()>& action) { return runAction(action); },
                                            // The panel's server has logged the action with its address.
                                            [this](const QString&, const QString&) { panelFollow(); }})
{
    m_signRetry.setInterval(kSignRetryMs);
    connect(&m_signRetry, &QTimer::timeout, this, [this] { retrySign(); });
    connect(&m_countdownTick, &QTimer::timeout, this, [this] { runAction([this] { m_console.countdownTick(); }); });
    connect(&m_timeOfDayTick, &QTimer::timeout, this, [this] { runAction([this] { m_console.timeOfDayTick(); }); });
    m_link.setTimerHost([this](int id, int ms) { setTimer(id, ms); }, [this](int id) { killTimer(id); });
    // Nobody is there to tick the box again: a lost feed is always tried again.
    m_link.setAutoReconnectSource([] { return true; });
    // The feed comes over the network, as in the window.
    m_link.reader().SetConnKind(0);
    m_link.reader().SetProtocol(6);
    connect(&m_link, &FeedLink::lineReceived, this,
            [this](const QByteArray& line) { runAction([&] { m_console.feedLine(line); }); });
    connect(&m_link, &FeedLink::connected, this, [this](bool) {
        m_feedUp = true;
        m_lastTryFailure.clear();
        log(QStringLiteral("feed connected to %1").arg(feedTarget(m_console.state())));
        // The connection's Clear Board comes before its first line is handled.
        runAction([this] { m_console.feedConnected(); });
    });
    // Only an operator's attempt fails this way; here every attempt is a try of the reconnection
    // (onTryFailed), and the feed stays wanted.
    connect(&m_link, &FeedLink::attemptFailed, this,
            [this](const QByteArray& why) { log(QStringLiteral("feed failed: %1").arg(QString::fromLatin1(why))); });
    connect(&m_link, &FeedLink::reconnectTry, this, [this](int tries) { onReconnectTry(tries); });
    connect(&m_link, &FeedLink::tryFailed, this, [this](const QByteArray& why) { onTryFailed(why); });
}

HeadlessConsole::~HeadlessConsole() { stop(); }

bool HeadlessConsole::reconnectTryWorthSaying(int tries) { return tries <= 10 || tries % 10 == 0; }

QString HeadlessConsole::signName() const { return QStringLiteral("sign port COM %1").arg(m_signPort); }

bool HeadlessConsole::start(QString& why)
{
    // The feed counts as followed once it is connected, whatever the window that wrote the file
    // did when it last closed.
    m_console.loadOptions(false);
    log(QStringLiteral("display mode %1").arg(modeName(m_console.state().m_nDisplayMode)));
    // Before the sign opens: its opening then brings the time of day too.
    applyTimeOfDay();
    // The sign first, so that it gets the connection's Clear Board.
    if (!openSign(true, why))
        return false;
    startFeed();
    startPanel();
    return true;
}

void HeadlessConsole::stop()
{
    m_panelServer.reset();
    m_link.stop();
    m_signRetry.stop();
    closeSign();
}

// ---- The sign ----

bool HeadlessConsole::isOpen() const { return m_sign.IsOpen(); }

bool HeadlessConsole::failing() const { return m_sign.FailureError() != 0; }

void HeadlessConsole::write(const QByteArray& bytes)
{
    // The port keeps the failure episode (FailureError): it is said at its first failed write
    // and at the write that ends it.
    const bool wasFailing = m_sign.FailureError() != 0;
    try {
        m_sign.Write(bytes.constData(), std::size_t(bytes.size()));
    } catch (const CSerialException& failure) {
        signWriteFailed(failure, wasFailing);
        throw; // the action in progress ends here (runAction)
    }
    if (wasFailing)
        log(QStringLiteral("%1 receiving again").arg(signName()));
    if (m_verbose)
        log(QStringLiteral("sign: %1").arg(printable(bytes)));
}

bool HeadlessConsole::runAction(const std::function<void()>& action)
{
    bool finished = false;
    try {
        action();
        finished = true;
    } catch (const CSerialException&) {
        // A failed sign write, said where it failed (write).
    }
    panelFollow();
    return finished;
}

void HeadlessConsole::signWriteFailed(const CSerialException& failure, bool episodeSaid)
{
    // A device that went away is let go, so that the adapter plugged back in can be opened
    // again (held open, it would come back under another name).
    if (!m_sign.GoneText(failure.GetError()).isEmpty()) {
        signGone(failure.GetError());
        return;
    }
    // Otherwise the port stays open and the episode lasts until a write goes through.
    if (!episodeSaid)
        log(QStringLiteral("%1 failing: the sign is not taking bytes (%2)")
                .arg(signName(), QString::fromLocal8Bit(failure.what())));
}

void HeadlessConsole::signGone(int error)
{
    const QString gone = m_sign.GoneText(error);
    log(QStringLiteral("%1 failing: %2; opening it again %3").arg(signName(), gone, retryText()));
    closeSign();
    m_lastSignFailure = gone;
    m_signRetry.start();
}

void HeadlessConsole::signReadable()
{
    // The sign's line is write-only: whatever a sign sends back means nothing here and is read
    // away. A read of a device that hung up fails: it has gone (a pulled adapter, the other end
    // of a pseudo-terminal closed), and nothing needs to be written to find that out.
    char discard[256];
    try {
        for (int reads = 0; reads < 16 && m_sign.Read(discard, sizeof discard) > 0; ++reads) {}
    } catch (const CSerialException& failure) {
        signGone(m_sign.GoneText(failure.GetError()).isEmpty() ? EIO : failure.GetError());
    }
}

QString HeadlessConsole::openFailureText() const
{
    const QString reason = m_sign.LastErrorText();
    // No COMn entry in the folder: the machine's own device for that number was tried, which an
    // admin who published COMn there would not recognise by its name alone.
    const QString local = QStringLiteral("COM%1").arg(m_signPort);
    const QString device = SerialDevicePath(m_signPort);
    if (m_sign.LastError() == ENOENT && !device.isEmpty() && !QFileInfo(local).isSymLink() && !QFileInfo::exists(local))
        return QStringLiteral("no %1 in %2, and %3").arg(local, QDir::currentPath(), reason);
    return reason;
}

bool HeadlessConsole::openSign(bool atStart, QString& why)
{
    m_signPort = ReadSetting(kKeyComPort);
    m_signBaud = ReadSetting(kKeyBaud);
    if (m_signPort <= 0) {
        log(QStringLiteral("no sign port chosen (ComPort is 0): set it with tavrel-settings and reload"));
        return true;
    }
    bool open = false;
    try {
        open = m_sign.Open(m_signPort, m_signBaud, CSerialPort::NoParity, 8, CSerialPort::OneStopBit,
                           CSerialPort::NoFlowControl, false);
        if (open)
            m_sign.Flush();
    } catch (const CSerialException&) {
        // The device is there but refuses the line: as good as absent, and not to be held.
        m_sign.Close();
        open = false;
    }
    if (!open) {
        const QString reason = openFailureText();
        if (atStart && heldByAnother(m_sign.LastError())) {
            why = QStringLiteral("%1 is in use: %2").arg(signName(), reason);
            return false;
        }
        if (reason != m_lastSignFailure)
            log(QStringLiteral("%1 failing: %2; trying again %3").arg(signName(), reason, retryText()));
        m_lastSignFailure = reason;
        m_signRetry.start();
        return true;
    }
    m_signRetry.stop();
    m_lastSignFailure.clear();
    log(QStringLiteral("%1 open at %2 bps").arg(signName()).arg(m_signBaud));
    m_signWatch = std::make_unique<QSocketNotifier>(m_sign.Handle(), QSocketNotifier::Read);
    connect(m_signWatch.get(), &QSocketNotifier::activated, this, [this] { signReadable(); });
    // A sign that has just opened may have been powered up, swapped or in another mode.
    runAction([this] { m_console.signPortOpenedAnew(); });
    return true;
}

void HeadlessConsole::closeSign()
{
    // Perhaps from the watch's own signal (a hang-up): it goes once that has returned.
    if (m_signWatch) {
        m_signWatch->setEnabled(false);
        m_signWatch.release()->deleteLater();
    }
    if (m_sign.IsOpen()) {
        m_sign.Close();
        log(QStringLiteral("%1 closed").arg(signName()));
        m_console.signPortClosed();
        panelFollow();
    }
}

void HeadlessConsole::retrySign()
{
    if (m_sign.IsOpen()) {
        m_signRetry.stop();
        return;
    }
    QString unused;
    openSign(false, unused);
}

// ---- The feed ----

void HeadlessConsole::startFeed()
{
    m_feedUp = false;
    m_lastTryFailure.clear();
    const RaceState& race = m_console.state();
    if (race.m_strFeedAddress.isEmpty() || race.m_nFeedPort <= 0) {
        log(QStringLiteral("no feed target in the settings (IPAddress, IPPort): following no feed"));
        // A feed target removed on purpose lets the feed go, as clearing "Use Data Feed" does.
        if (race.m_bFeedWanted)
            m_console.setUseDataFeed(false);
        return;
    }
    log(QStringLiteral("feed connecting to %1").arg(feedTarget(race)));
    // "Use Data Feed" ticked, by nobody: the tries begin and go on until one connects.
    m_console.setUseDataFeed(true);
    m_link.beginReconnect();
}

void HeadlessConsole::onReconnectTry(int tries)
{
    // The first try of the first connection is the "connecting" line; every other one is said.
    const bool lost = m_feedUp;
    if (lost) {
        m_feedUp = false;
        log(QStringLiteral("feed lost: %1").arg(feedTarget(m_console.state())));
        panelFollow();
    }
    if ((tries > 1 || lost) && reconnectTryWorthSaying(tries))
        log(QStringLiteral("feed reconnecting %1 (try %2)").arg(feedTarget(m_console.state())).arg(tries));
    m_link.startTry(m_console.state().m_strFeedAddress, m_console.state().m_nFeedPort);
}

void HeadlessConsole::onTryFailed(const QByteArray& reason)
{
    // A server that stays away all night is tried every 10 s: its reason is said when it is new.
    if (reason == m_lastTryFailure)
        return;
    m_lastTryFailure = reason;
    log(QStringLiteral("feed try %1 failed: %2").arg(m_link.reconnectTries()).arg(QString::fromLatin1(reason)));
}

// ---- The console's clocks ----

void HeadlessConsole::tickEvery(RaceTick tick, int periodMs)
{
    QTimer& timer = tick == RaceTick::Countdown ? m_countdownTick : m_timeOfDayTick;
    if (periodMs > 0)
        timer.start(periodMs);
    else
        timer.stop();
}

void HeadlessConsole::applyTimeOfDay()
{
    const TimeOfDayChoice wanted = storedTimeOfDay();
    const RaceState& race = m_console.state();
    const bool switchChanges = wanted.on != race.m_bTimeOfDay;
    const bool formChanges = wanted.on && wanted.hours24 != race.m_b24Hour;
    if (!switchChanges && !formChanges)
        return;
    if (wanted.on)
        log(QStringLiteral("time of day on the sign, %1-hour").arg(wanted.hours24 ? 24 : 12));
    else
        log(QStringLiteral("no time of day on the sign"));
    // As an operator at the window would: the 24 Hour box first (it sends the time), then the
    // switch. Each on its own, so that a failed write of the one still lets the other change.
    if (formChanges)
        runAction([&] { m_console.set24Hour(wanted.hours24); });
    if (switchChanges)
        runAction([&] { m_console.setTimeOfDay(wanted.on); });
}

void HeadlessConsole::setTimer(int id, int ms)
{
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        connect(timer.get(), &QTimer::timeout, this, [this, id] {
            if (id == FeedLink::kHealthTimer)
                m_link.checkHealth();
            else if (id == FeedLink::kReconnectTimer)
                m_link.reconnectNow();
        });
    }
    timer->start(ms);
}

void HeadlessConsole::killTimer(int id)
{
    if (const auto it = m_timers.find(id); it != m_timers.end())
        it->second->stop();
}

// ---- Settings changed ----

void HeadlessConsole::reloadSettings()
{
    const RaceState& race = m_console.state();
    const int oldMode = race.m_nDisplayMode;
    const QByteArray oldAddress = race.m_strFeedAddress;
    const int oldFeedPort = race.m_nFeedPort;
    // The options of the feed's records apply from its next record.
    m_console.loadOptions(false);
    const bool reopen = ReadSetting(kKeyComPort) != m_signPort || ReadSetting(kKeyBaud) != m_signBaud;
    if (reopen) {
        closeSign();
        m_signRetry.stop();
        m_lastSignFailure.clear();
        QString unused;
        openSign(false, unused);
    }
    if (race.m_nDisplayMode != oldMode) {
        log(QStringLiteral("display mode %1").arg(modeName(race.m_nDisplayMode)));
        // As its button sends it; a sign opened anew has had the mode already, and a closed one
        // gets it as it opens.
        if (!reopen)
            runAction([&] { m_console.setDisplayMode(race.m_nDisplayMode); });
    }
    applyTimeOfDay();
    if (race.m_strFeedAddress != oldAddress || race.m_nFeedPort != oldFeedPort) {
        m_link.stop();
        startFeed();
    }
    reloadPanel();
    panelFollow();
}

// ---- The operator panel ----

void HeadlessConsole::panelFollow()
{
    if (m_panelServer)
        m_panelServer->stateChanged();
}

bool HeadlessConsole::servePanel(const PanelConfig& config)
{
    auto server = std::make_unique<PanelServer>(m_panel, m_log);
    const PanelServer::Start started = server->start(config);
    if (started != PanelServer::Start::Off)
        log(QStringLiteral("operator panel: %1").arg(server->message()));
    if (started != PanelServer::Start::Serving)
        return false;
    m_panelServer = std::move(server);
    return true;
}

void HeadlessConsole::startPanel()
{
    // A panel that cannot serve is said, and the sign runs on without it: the sign matters
    // more than the panel, and the service stays up for the setup to be mended and reread.
    m_panelConfig = PanelConfig::fromSettings();
    servePanel(m_panelConfig);
}

void HeadlessConsole::reloadPanel()
{
    const PanelConfig wanted = PanelConfig::fromSettings();
    if (wanted == m_panelConfig)
        return;
    const bool wasServing = m_panelServer != nullptr;
    if (wanted.listen.isEmpty()) {
        m_panelServer.reset();
        m_panelConfig = wanted;
        if (wasServing)
            log(QStringLiteral("operator panel: off (no PanelListen in the settings)"));
        return;
    }
    // A setup that could not serve leaves the running panel, and its sessions, as they are.
    if (wasServing) {
        PanelServer trial(m_panel, {});
        if (const QString why = trial.check(wanted); !why.isEmpty()) {
            log(QStringLiteral("operator panel: not changed: %1; the running panel is kept").arg(why));
            return;
        }
    }
    // The new setup's address may be the running one's: that lets it go first. Its sessions
    // end with it (a new password must not leave the old logins in).
    m_panelServer.reset();
    if (servePanel(wanted) || !wasServing) {
        m_panelConfig = wanted;
        return;
    }
    log(QStringLiteral("operator panel: serving the running setup again"));
    servePanel(m_panelConfig);
}
