// Connecting the console to the timing feed: the "Use Data Feed" box, the "Settings" button,
// the connection status label IDC_FEED_STATUS, and the window's side of the feed link
// (io/FeedLink): what the window does when an attempt connects or fails, when the feed is
// lost and while it is tried again. What the race makes of it is the race console's.
#include "app/TavrelDlg.h"
#include "dialogs/TcpIpSettingsDlg.h"
#include "platform/Hooks.h"
#include "platform/Label.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

// The link arms the window's own timers; their ticks come back through OnTimer.
static_assert(FeedLink::kHealthTimer == TIMER_FEED_HEALTH && FeedLink::kReconnectTimer == TIMER_FEED_RECONNECT);

namespace {
// The tip of IDC_FEED_STATUS while a lost connection waits for the operator: since when, and what
// to do. A read failure is noticed as it happens; silence dates from the last byte.
QString feedLostTip(const QByteArray& target, bool readFailed, QTime now, std::chrono::milliseconds silence)
{
    const QString next = QStringLiteral("\nClear and tick Use Data Feed to connect again.");
    const QString where = QString::fromLatin1(target);
    if (readFailed)
        return QStringLiteral("Connection to %1 lost at %2: the server closed it, or the network failed.")
                   .arg(where, now.toString(QStringLiteral("HH:mm:ss"))) +
               next;
    const QTime last = now.addMSecs(-static_cast<int>(std::min<std::int64_t>(silence.count(), 86400000)));
    return QStringLiteral("No data from %1 since %2: the timing program or the network has stopped.")
               .arg(where, last.toString(QStringLiteral("HH:mm:ss"))) +
           next;
}

// The label's own tip, for when no connection is lost.
QString plainFeedTip()
{
    for (const auto& [id, tip] : ConsoleToolTips())
        if (id == IDC_FEED_STATUS)
            return QString::fromLatin1(tip);
    return {};
}
} // namespace

void CTavrelDlg::ConnectFeedLink()
{
    m_link.setTimerHost([this](int id, int ms) { SetTimer(id, ms); }, [this](int id) { KillTimer(id); });
    m_link.setAutoReconnectSource([] { return ReadOptionalSetting(kAutoReconnectKey) != 0; });
    m_link.setSilenceMs(kFeedSilenceMs);
    // Each line on its own: a line whose handling fails reports it and the next one is still
    // handled, as if each had come on its own.
    connect(&m_link, &FeedLink::lineReceived, this,
            [this](const QByteArray& line) { RunAction([&] { m_console.feedLine(line); }); });
    connect(&m_link, &FeedLink::connected, this, [this](bool) { FeedConnected(); });
    connect(&m_link, &FeedLink::attemptFailed, this, [this](const QByteArray& why) { FeedAttemptFailed(why); });
    connect(&m_link, &FeedLink::healthChanged, this, [this](bool flowing) { ShowFeedHealth(flowing); });
    connect(&m_link, &FeedLink::reconnectTry, this, [this](int) {
        ShowReconnecting();
        m_link.startTry(m_console.state().m_strFeedAddress, m_console.state().m_nFeedPort);
    });
}

void CTavrelDlg::OnUseDataFeed()
{
    if (IsDlgButtonChecked(IDC_USE_DATA_FEED)) {
        m_console.setUseDataFeed(true);
        if (StartConnectThread())
            m_bConnectBlink = true; // the first animation step shows the address
        return;
    }
    StopConnectThread();
    m_link.stop();
    ShowFeedTarget(kStatusRed);
    m_console.setUseDataFeed(false);
}

bool CTavrelDlg::StartConnectThread(bool automatic)
{
    const RaceState& race = m_console.state();
    // No feed set yet (a first run): nothing to try. The operator is told so as for an attempt
    // that failed, from the window's own loop, naming where the feed is set, instead of a
    // connection refused for ":0".
    if (!FeedLink::targetSet(race.m_strFeedAddress, race.m_nFeedPort)) {
        QMetaObject::invokeMethod(
            this, [this] { FeedAttemptFailed(kNoFeedText); }, Qt::QueuedConnection);
        return false;
    }
    if (!m_link.start(race.m_strFeedAddress, race.m_nFeedPort, automatic))
        return false;
    // The operator's attempt: the connecting animation of the feed status label.
    if (!automatic)
        SetTimer(TIMER_CONNECT_BLINK, 1000);
    return true;
}

void CTavrelDlg::StopConnectThread()
{
    m_link.cancelAttempt();
    KillTimer(TIMER_CONNECT_BLINK);
}

// The attempt connected (by hand or a try of the reconnection): the console switches to the
// feed in one step, before the link hands over the first line.
void CTavrelDlg::FeedConnected()
{
    RunAction([this] {
        // The feed has the flag from here: the hidden OFF box is cleared with the flag boxes.
        CheckDlgButton(IDC_FLAG_OFF, false);
        m_console.feedConnected();
    });
    KillTimer(TIMER_CONNECT_BLINK);
    ShowFeedTarget(kStatusGreen);
}

// The operator's attempt failed: below the fixed first line the box says what was tried and
// why it failed, so the operator knows which setting to check (or that the server is down).
void CTavrelDlg::FeedAttemptFailed(const QByteArray& reason)
{
    TvMessageBox(this, "Cannot Connect to Data Feed! Please Check Settings.\n\n" + reason);
    m_console.feedAttemptFailed();
    KillTimer(TIMER_CONNECT_BLINK);
    ShowFeedTarget(kStatusRed);
}

void CTavrelDlg::OnFeedSettings()
{
    const RaceState& race = m_console.state();
    CDlgTcpIpSettings dlg(
        FeedTarget{race.m_strFeedAddress, race.m_nFeedPort, ReadOptionalSetting(kAutoReconnectKey) != 0}, this);
    if (dlg.DoModal() != IDOK)
        return;
    const FeedTarget& chosen = dlg.Result();
    if (chosen.autoReconnectSet)
        WriteSetting(kKeyAutoReconnect, chosen.autoReconnect ? 1 : 0);
    // OK with the same target keeps the connection as it is: starting it over would clear the
    // sign in the middle of a race for nothing. The option alone changes only what happens at
    // the next loss, except that switching it off ends a round of tries that runs now: the
    // operator's own attempt below replaces it.
    const bool sameTarget = chosen.address == race.m_strFeedAddress && chosen.port == race.m_nFeedPort;
    if (sameTarget && !(m_link.reconnecting() && !chosen.autoReconnect))
        return;
    // New settings with the box ticked start an attempt of their own below, which replaces a
    // round of automatic tries; and with the option now off, no further try may start.
    m_link.endReconnect();
    m_console.setFeedTarget(chosen.address, chosen.port);
    if (race.m_bFeedWanted) {
        if (m_link.attemptRunning())
            StopConnectThread();
        // The new attempt stops the running reader before it connects anew.
        StartConnectThread();
    }
    ShowFeedTarget();
}

void CTavrelDlg::ShowFeedHealth(bool flowing)
{
    const QColor wanted = flowing ? kStatusGreen : kStatusRed;
    if (Label(IDC_FEED_STATUS)->BkColor() == wanted)
        return;
    ShowFeedTarget(wanted);
    PanelFollow();
    if (flowing)
        return;
    CCommThread& reader = m_link.reader();
    const auto silence = std::chrono::steady_clock::now() - reader.LastByteTime();
    Label(IDC_FEED_STATUS)
        ->setToolTip(
            feedLostTip(FeedLink::targetName(m_console.state().m_strFeedAddress, m_console.state().m_nFeedPort),
                        reader.ReadFailed(), RaceConsole::localTimeNow(),
                        std::chrono::duration_cast<std::chrono::milliseconds>(silence)));
}

// Label IDC_FEED_STATUS: the feed's address and port, or that none is set (":0" read as a broken address).
void CTavrelDlg::ShowFeedTarget()
{
    const RaceState& race = m_console.state();
    const bool set = FeedLink::targetSet(race.m_strFeedAddress, race.m_nFeedPort);
    Label(IDC_FEED_STATUS)
        ->SetText(set ? FeedLink::targetName(race.m_strFeedAddress, race.m_nFeedPort) : QByteArray(kNoFeedText));
}

void CTavrelDlg::ShowFeedTarget(const QColor& colour)
{
    Label(IDC_FEED_STATUS)->SetBkColor(colour);
    // Every change of state but a loss (ShowFeedHealth) gives the label its own tip back.
    Label(IDC_FEED_STATUS)->setToolTip(plainFeedTip());
    ShowFeedTarget();
}

// ---- The connecting animation and the automatic reconnection (the rounds of tries are the
// link's) ----

// Label IDC_FEED_STATUS alternates each second between the address on yellow and
// "Connecting..." while the operator's attempt runs, starting with the address.
void CTavrelDlg::ConnectBlinkTick()
{
    if (m_bConnectBlink) {
        ShowFeedTarget(kStatusYellow);
        m_bConnectBlink = false;
    } else {
        Label(IDC_FEED_STATUS)->SetText("Connecting...");
        m_bConnectBlink = true;
    }
}

void CTavrelDlg::ShowReconnecting()
{
    CLabel* label = Label(IDC_FEED_STATUS);
    label->SetBkColor(kStatusOrange);
    label->SetText("Reconnecting (" + QByteArray::number(m_link.reconnectTries()) + ")");
}
