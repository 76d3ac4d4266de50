// Connecting the console to the timing feed: the "Use Data Feed" box, the "Settings" button,
// the connection status label 1043, and the console's side of the feed link (app/FeedLink):
// what the console does when an attempt connects or fails, when the feed is lost and while it
// is tried again.
#include "app/TavrelDlg.h"
#include "dialogs/TcpIpSettingsDlg.h"
#include "platform/Hooks.h"
#include "platform/Label.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

// The link arms the window's own timers; their ticks come back through OnTimer.
static_assert(FeedLink::kHealthTimer == TIMER_FEED_HEALTH && FeedLink::kReconnectTimer == TIMER_FEED_RECONNECT);

namespace {
// The tip of label 1043 while a lost connection waits for the operator: since when, and what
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
    m_link.setAutoReconnectSource([] { return AutoReconnectOn(); });
    m_link.setSilenceMs(kFeedSilenceMs);
    // Each line on its own: a line whose handling fails reports it and the next one is still
    // handled, as if each had come on its own.
    connect(&m_link, &FeedLink::lineReceived, this,
            [this](const QByteArray& line) { RunAction([&] { HandleFeedLine(line); }); });
    connect(&m_link, &FeedLink::connected, this, [this](bool) { FeedConnected(); });
    connect(&m_link, &FeedLink::attemptFailed, this, [this](const QByteArray& why) { FeedAttemptFailed(why); });
    connect(&m_link, &FeedLink::healthChanged, this, [this](bool flowing) { ShowFeedHealth(flowing); });
    connect(&m_link, &FeedLink::reconnectTry, this, [this](int) {
        ShowReconnecting();
        m_link.startTry(m_race.m_strFeedAddress, m_race.m_nFeedPort);
    });
}

void CTavrelDlg::OnUseDataFeed()
{
    if (IsDlgButtonChecked(IDC_USE_DATA_FEED)) {
        if (StartConnectThread())
            m_race.m_bConnectBlink = true; // the first animation step shows the address
        return;
    }
    StopConnectThread();
    m_link.stop();
    ShowFeedTarget(kStatusRed);
    WriteSetting(kKeyAutomatic, 0);
    m_race.m_bUseDataFeed = false;
    UpdateControlStates();
    SetDlgItemText(IDC_LAPS_CAPTION, "Laps:");
}

bool CTavrelDlg::StartConnectThread(bool automatic)
{
    // No feed set yet (a first run): nothing to try. The operator is told so as for an attempt
    // that failed, from the window's own loop, naming where the feed is set, instead of a
    // connection refused for ":0".
    if (!FeedLink::targetSet(m_race.m_strFeedAddress, m_race.m_nFeedPort)) {
        QMetaObject::invokeMethod(
            this, [this] { FeedAttemptFailed(kNoFeedText); }, Qt::QueuedConnection);
        return false;
    }
    if (!m_link.start(m_race.m_strFeedAddress, m_race.m_nFeedPort, automatic))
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
    RunAction([this] { FeedConnectedStep(); });
    KillTimer(TIMER_CONNECT_BLINK);
    ShowFeedTarget(kStatusGreen);
}

// The operator's attempt failed: below the fixed first line the box says what was tried and
// why it failed, so the operator knows which setting to check (or that the server is down).
void CTavrelDlg::FeedAttemptFailed(const QByteArray& reason)
{
    WriteSetting(kKeyAutomatic, 0);
    TvMessageBox(this, "Cannot Connect to Data Feed! Please Check Settings.\n\n" + reason);
    CheckDlgButton(IDC_USE_DATA_FEED, false);
    m_race.m_bUseDataFeed = false;
    KillTimer(TIMER_CONNECT_BLINK);
    ShowFeedTarget(kStatusRed);
}

void CTavrelDlg::OnFeedSettings()
{
    CDlgTcpIpSettings dlg(FeedTarget{m_race.m_strFeedAddress, m_race.m_nFeedPort, AutoReconnectOn()}, this);
    if (dlg.DoModal() != IDOK)
        return;
    const FeedTarget& chosen = dlg.Result();
    if (chosen.autoReconnectSet)
        WriteSetting(kKeyAutoReconnect, chosen.autoReconnect ? 1 : 0);
    // OK with the same target keeps the connection as it is: starting it over would clear the
    // sign in the middle of a race for nothing. The option alone changes only what happens at
    // the next loss, except that switching it off ends a round of tries that runs now: the
    // operator's own attempt below replaces it.
    const bool sameTarget = chosen.address == m_race.m_strFeedAddress && chosen.port == m_race.m_nFeedPort;
    if (sameTarget && !(m_link.reconnecting() && !chosen.autoReconnect))
        return;
    // New settings with the box ticked start an attempt of their own below, which replaces a
    // round of automatic tries; and with the option now off, no further try may start.
    EndReconnect();
    WriteSetting(kKeyIPPort, chosen.port);
    WriteSettingText(kKeyIPAddress, chosen.address);
    m_race.m_nFeedPort = chosen.port;
    m_race.m_strFeedAddress = chosen.address;
    if (IsDlgButtonChecked(IDC_USE_DATA_FEED)) {
        if (m_link.attemptRunning())
            StopConnectThread();
        // The new attempt stops the running reader before it connects anew.
        StartConnectThread();
    }
    ShowFeedTarget();
}

void CTavrelDlg::CheckFeedHealth() { m_link.checkHealth(); }

void CTavrelDlg::ShowFeedHealth(bool flowing)
{
    const QColor wanted = flowing ? kStatusGreen : kStatusRed;
    if (Label(IDC_FEED_STATUS)->BkColor() == wanted)
        return;
    ShowFeedTarget(wanted);
    if (flowing)
        return;
    CCommThread& reader = m_link.reader();
    const auto silence = std::chrono::steady_clock::now() - reader.LastByteTime();
    Label(IDC_FEED_STATUS)
        ->setToolTip(feedLostTip(FeedLink::targetName(m_race.m_strFeedAddress, m_race.m_nFeedPort), reader.ReadFailed(),
                                 LocalTimeNow(), std::chrono::duration_cast<std::chrono::milliseconds>(silence)));
}

// Label 1043: the feed's address and port, or that none is set (":0" read as a broken address).
void CTavrelDlg::ShowFeedTarget()
{
    const bool set = FeedLink::targetSet(m_race.m_strFeedAddress, m_race.m_nFeedPort);
    Label(IDC_FEED_STATUS)
        ->SetText(set ? FeedLink::targetName(m_race.m_strFeedAddress, m_race.m_nFeedPort) : QByteArray(kNoFeedText));
}

void CTavrelDlg::ShowFeedTarget(const QColor& colour)
{
    Label(IDC_FEED_STATUS)->SetBkColor(colour);
    // Every change of state but a loss (CheckFeedHealth) gives the label its own tip back.
    Label(IDC_FEED_STATUS)->setToolTip(plainFeedTip());
    ShowFeedTarget();
}

// ---- Automatic reconnection (the rounds of tries are the link's) ----

bool CTavrelDlg::AutoReconnectOn() { return ReadOptionalSetting(kAutoReconnectKey) != 0; }

void CTavrelDlg::FeedConnectedStep()
{
    WriteSetting(kKeyAutomatic, 1);
    m_race.m_bUseDataFeed = true;
    // The feed has the time field from here: a countdown stops where it is.
    StopCountdownForFeed();
    UpdateControlStates();
    SetDlgItemText(IDC_LAPS_CAPTION, m_race.m_bRMonCountdownLaps ? "Laps Left:" : "Laps:");
    // The feed has the flag from here: no override and no ticked box. The model blanks the
    // feed's labels, forgets the flags and clears the sign (race/SignWriter followFeed).
    ClearFlagBoxes();
    m_writer.followFeed();
}

void CTavrelDlg::ReconnectNow() { m_link.reconnectNow(); }

void CTavrelDlg::EndReconnect() { m_link.endReconnect(); }

int CTavrelDlg::ReconnectPauseMs(int tries) { return FeedLink::reconnectPauseMs(tries); }

void CTavrelDlg::ShowReconnecting()
{
    CLabel* label = Label(IDC_FEED_STATUS);
    label->SetBkColor(kStatusOrange);
    label->SetText("Reconnecting (" + QByteArray::number(m_link.reconnectTries()) + ")");
}
