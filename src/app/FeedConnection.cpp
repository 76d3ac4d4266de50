// Connecting the console to the timing feed: the "Use Data Feed" box, the "Settings" button,
// the connect worker, the connection status label 1043 and the automatic reconnection.
#include "app/TavrelDlg.h"
#include "dialogs/TcpIpSettingsDlg.h"
#include "platform/Hooks.h"
#include "platform/Label.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
// How the console names a feed target, on the status label and in a failed connect's box.
QByteArray feedTarget(const QByteArray& address, int port) { return address + ":" + QByteArray::number(port); }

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

// One connection attempt on a thread of its own, so the window stays responsive while the
// connect waits. The attempt's effects on controls, timers, settings and the sign run on the
// console's thread: the worker posts each step there and waits until it has run.
//
// Nothing ever kills the worker. To end an attempt, the console's thread abandons it: the
// worker's wait for a posted step ends at once, the step is skipped if it has not begun, and
// a connect in progress is cancelled (CCommThread::CancelStart). The worker then runs straight
// to its end, so joining it on the console's thread is prompt and cannot deadlock: the worker
// never waits for the console's thread in a way the abandon does not release.
class CConnectWorker
{
public:
    CConnectWorker(CTavrelDlg* dlg, QByteArray address, int port, bool automatic = false)
        : m_pDlg(dlg), m_sync(std::make_shared<Sync>()), m_strAddress(std::move(address)), m_nPort(port),
          m_bAutomatic(automatic)
    {}
    ~CConnectWorker()
    {
        Abandon();
        Join();
    }
    CConnectWorker(const CConnectWorker&) = delete;
    CConnectWorker& operator=(const CConnectWorker&) = delete;

    bool Launch()
    {
        try {
            m_thread = std::thread(&CConnectWorker::Main, this);
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    // Console thread: release the worker from every wait; steps not yet begun never run.
    void Abandon()
    {
        {
            std::lock_guard lock(m_sync->mutex);
            m_sync->abandoned = true;
        }
        m_sync->cv.notify_all();
    }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // The attempt has run its course (its last step is done or was abandoned).
    bool IsFinished() const { return m_bFinished.load(); }

    // The address and port the attempt was started with: the console may change its own
    // members while the attempt runs (new settings), and the worker must not read them then.
    const QByteArray& Address() const { return m_strAddress; }
    int Port() const { return m_nPort; }

    // Worker thread: runs step on the console's thread and waits for it. False when the attempt
    // was abandoned (the step then did not run, or ran while the abandon happened).
    bool RunOnGui(std::function<void()> step)
    {
        std::uint64_t seq;
        {
            std::lock_guard lock(m_sync->mutex);
            if (m_sync->abandoned)
                return false;
            seq = ++m_sync->posted;
        }
        CTavrelDlg* dlg = m_pDlg;
        std::shared_ptr<Sync> sync = m_sync;
        // The posted call holds the rendezvous, not the worker: the worker object may be gone
        // by the time a step of an abandoned attempt comes up.
        QMetaObject::invokeMethod(
            dlg,
            [dlg, sync, seq, step = std::move(step)] {
                {
                    std::lock_guard lock(sync->mutex);
                    if (sync->abandoned)
                        return;
                }
                struct Done
                {
                    Sync& s;
                    std::uint64_t n;
                    ~Done()
                    {
                        {
                            std::lock_guard lock(s.mutex);
                            s.done = n;
                        }
                        s.cv.notify_all();
                    }
                } done{*sync, seq};
                dlg->RunAction(step);
            },
            Qt::QueuedConnection);
        std::unique_lock lock(m_sync->mutex);
        m_sync->cv.wait(lock, [&] { return m_sync->done >= seq || m_sync->abandoned; });
        return !m_sync->abandoned;
    }

    // The worker currently running on this thread, if any.
    static CConnectWorker*& Current()
    {
        static thread_local CConnectWorker* current = nullptr;
        return current;
    }

private:
    struct Sync
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool abandoned = false;
        std::uint64_t posted = 0;
        std::uint64_t done = 0;
    };

    void Main()
    {
        Current() = this;
        CTavrelDlg* dlg = m_pDlg;
        if (m_bAutomatic) {
            // An automatic try paints the label itself and has no animation.
            dlg->ConnectDataFeed(true);
        } else if (RunOnGui([dlg] {
                       // The operator's attempt: the connecting animation of the feed status label.
                       dlg->SetTimer(TIMER_CONNECT_BLINK, 1000);
                   })) {
            // The connect itself, off the console's thread.
            const bool ok = dlg->ConnectDataFeed();
            // The outcome on the label, the animation stopped.
            RunOnGui([dlg, ok] {
                dlg->ShowFeedTarget(ok ? kStatusGreen : kStatusRed);
                dlg->KillTimer(TIMER_CONNECT_BLINK);
            });
        }
        Current() = nullptr;
        m_bFinished.store(true);
        // The console lets go of this worker. Posted without waiting: it joins this
        // thread, which has nothing left to do. An abandoned worker has already been let go.
        std::shared_ptr<Sync> sync = m_sync;
        QMetaObject::invokeMethod(
            dlg,
            [dlg, sync] {
                if (dlg->m_hConnectThread && dlg->m_hConnectThread->m_sync == sync) {
                    std::shared_ptr<CConnectWorker> ended = std::move(dlg->m_hConnectThread);
                    ended->Join();
                }
            },
            Qt::QueuedConnection);
    }

    CTavrelDlg* const m_pDlg;
    std::shared_ptr<Sync> m_sync;
    const QByteArray m_strAddress;
    const int m_nPort;
    const bool m_bAutomatic;
    std::thread m_thread;
    std::atomic<bool> m_bFinished{false};
};

void CTavrelDlg::OnUseDataFeed()
{
    if (IsDlgButtonChecked(IDC_USE_DATA_FEED)) {
        if (StartConnectThread())
            m_bConnectBlink = true; // the first animation step shows the address
        return;
    }
    StopConnectThread();
    if (m_CommThread.IsRunning())
        m_CommThread.Stop();
    KillTimer(TIMER_FEED_HEALTH);
    ShowFeedTarget(kStatusRed);
    WriteSetting(kKeyAutomatic, 0);
    m_bUseDataFeed = false;
    UpdateControlStates();
    SetDlgItemText(IDC_LAPS_CAPTION, "Laps:");
}

bool CTavrelDlg::StartConnectThread(bool automatic)
{
    if (m_hConnectThread) {
        if (!m_hConnectThread->IsFinished())
            return false;
        // Finished, its end notice not handled yet: its thread is ending right now.
        std::shared_ptr<CConnectWorker> ended = std::move(m_hConnectThread);
        ended->Join();
    }
    // No attempt runs now, so no cancel can be meant for the new one.
    m_CommThread.ResetCancel();
    auto worker = std::make_shared<CConnectWorker>(this, m_strFeedAddress, m_nFeedPort, automatic);
    m_hConnectThread = worker; // recorded before the worker runs
    if (!worker->Launch()) {
        m_hConnectThread.reset();
        return false;
    }
    return true;
}

void CTavrelDlg::StopConnectThread()
{
    if (m_hConnectThread) {
        std::shared_ptr<CConnectWorker> worker = std::move(m_hConnectThread);
        worker->Abandon();
        m_CommThread.CancelStart();
        worker->Join();
    }
    KillTimer(TIMER_CONNECT_BLINK);
    EndReconnect();
}

bool CTavrelDlg::ConnectDataFeed(bool automatic)
{
    // On the worker, the console's own steps go to its thread; called on the console's thread
    // itself (no worker), they simply run in line.
    CConnectWorker* worker = CConnectWorker::Current();
    const auto onGui = [worker, this](std::function<void()> step) {
        if (worker)
            return worker->RunOnGui(std::move(step));
        RunAction(step);
        return true;
    };

    // The target this attempt was started for.
    const QByteArray address = worker ? worker->Address() : m_strFeedAddress;
    const int port = worker ? worker->Port() : m_nFeedPort;
    // A reader still running from before goes first.
    if (m_CommThread.IsRunning())
        m_CommThread.Stop();
    // The reader holds its lines until the success step below has run: a server that sends
    // the instant it accepts must not have its first records handled before that step's
    // Clear Board, which would empty the competitor table they fill.
    // A failed try of the reconnection shows no box and leaves "Use Data Feed" ticked: the
    // round goes on after its pause.
    const auto tryFailed = [&] {
        onGui([this] {
            if (m_bReconnecting)
                SetTimer(TIMER_FEED_RECONNECT, ReconnectPauseMs(m_nReconnectTries));
        });
        return false;
    };
    if (m_CommThread.Start(this, port, address, true) != 0) {
        if (automatic)
            return tryFailed();
        // The connect failed (a cancelled attempt gets here too, but then its steps no longer run). Below the
        // fixed first line the box says what was tried and why it failed, so the operator knows
        // which setting to check (or that the server is down).
        const QByteArray tried = feedTarget(address, port) + ": " + m_CommThread.StartError();
        if (!onGui([this, tried] {
                WriteSetting(kKeyAutomatic, 0);
                TvMessageBox(this, "Cannot Connect to Data Feed! Please Check Settings.\n\n" + tried);
            }))
            return false;
        onGui([this] {
            CheckDlgButton(IDC_USE_DATA_FEED, false);
            m_bUseDataFeed = false;
            KillTimer(TIMER_FEED_HEALTH);
        });
        return false;
    }
    // A try of the reconnection counts as back only once the feed speaks: a stalled timing
    // program (the kernel still accepts for it) or one going down accepts and sends nothing,
    // and clearing the board for it would blank the sign for the whole outage. Until a whole
    // line is held the label stays "Reconnecting (N)"; silence as long as the lost-feed watch
    // allows ends the try as a failure.
    if (automatic && !m_CommThread.WaitForHeldLines(m_nFeedSilenceMs)) {
        m_CommThread.Stop();
        return tryFailed();
    }
    // Connected: the console switches to the feed in one step, so that no feed line is handled
    // half-way through it. A try of the reconnection ends its round and paints the label in
    // that step; the operator's attempt paints it once the step is over.
    const bool ok = onGui([this, automatic] {
        if (automatic)
            m_bReconnecting = false;
        FeedConnectedStep();
        if (automatic)
            ShowFeedTarget(kStatusGreen);
    });
    // An abandoned attempt leaves the reader held: whoever abandoned it stops the reader or
    // replaces it with a new attempt.
    if (ok)
        m_CommThread.ReleaseLines();
    return ok;
}

void CTavrelDlg::OnFeedSettings()
{
    CDlgTcpIpSettings dlg(this);
    dlg.m_strAddress = m_strFeedAddress;
    dlg.m_nPort = m_nFeedPort;
    dlg.m_bAutoReconnect = AutoReconnectOn();
    if (dlg.DoModal() != IDOK)
        return;
    if (dlg.m_bAutoReconnectSet)
        WriteSetting(kKeyAutoReconnect, dlg.m_bAutoReconnect ? 1 : 0);
    // OK with the same target keeps the connection as it is: starting it over would clear the
    // sign in the middle of a race for nothing. The option alone changes only what happens at
    // the next loss, except that switching it off ends a round of tries that runs now: the
    // operator's own attempt below replaces it.
    const bool sameTarget = dlg.m_strAddress == m_strFeedAddress && dlg.m_nPort == m_nFeedPort;
    if (sameTarget && !(m_bReconnecting && !dlg.m_bAutoReconnect))
        return;
    // New settings with the box ticked start an attempt of their own below, which replaces a
    // round of automatic tries; and with the option now off, no further try may start.
    EndReconnect();
    WriteSetting(kKeyIPPort, dlg.m_nPort);
    WriteSettingText(kKeyIPAddress, dlg.m_strAddress);
    m_nFeedPort = dlg.m_nPort;
    m_strFeedAddress = dlg.m_strAddress;
    if (IsDlgButtonChecked(IDC_USE_DATA_FEED)) {
        if (m_hConnectThread)
            StopConnectThread();
        // The new attempt stops the running reader before it connects anew.
        StartConnectThread();
    }
    ShowFeedTarget();
}

void CTavrelDlg::CheckFeedHealth()
{
    // Only a connection that is up and not being replaced has a health to show; the attempt
    // paints the label itself.
    if (!m_bUseDataFeed || m_hConnectThread || !m_CommThread.IsRunning())
        return;
    const auto silence = std::chrono::steady_clock::now() - m_CommThread.LastByteTime();
    const bool lost = m_CommThread.ReadFailed() || silence >= std::chrono::milliseconds(m_nFeedSilenceMs);
    if (lost && AutoReconnectOn()) {
        BeginReconnect();
        return;
    }
    const QColor wanted = lost ? kStatusRed : kStatusGreen;
    if (Label(IDC_FEED_STATUS)->BkColor() == wanted)
        return;
    ShowFeedTarget(wanted);
    if (lost)
        Label(IDC_FEED_STATUS)
            ->setToolTip(feedLostTip(feedTarget(m_strFeedAddress, m_nFeedPort), m_CommThread.ReadFailed(),
                                     LocalTimeNow(), std::chrono::duration_cast<std::chrono::milliseconds>(silence)));
}

void CTavrelDlg::ShowFeedTarget() { Label(IDC_FEED_STATUS)->SetText(feedTarget(m_strFeedAddress, m_nFeedPort)); }

void CTavrelDlg::ShowFeedTarget(const QColor& colour)
{
    Label(IDC_FEED_STATUS)->SetBkColor(colour);
    // Every change of state but a loss (CheckFeedHealth) gives the label its own tip back.
    Label(IDC_FEED_STATUS)->setToolTip(plainFeedTip());
    ShowFeedTarget();
}

// ---- Automatic reconnection ----
//
// A round of tries starts when a connection that was up is lost (read failure or silence) and
// the option is on. The first try runs at once; after a failed one the console waits on
// TIMER_FEED_RECONNECT (1, 2, 4, 8, then 10 s) and tries again, until a try connects or the
// round is ended (box cleared, new settings, close). A try is a connect worker like the
// operator's attempt, so the window never waits for it and ending the round cancels its
// connect; but it never shows a box and never clears "Use Data Feed": a data path must not
// stop at a modal, and label 1043 shows the state for as long as it lasts. A try counts as back
// only when the server sends its first complete line; it then runs the same set-up step as the
// operator's attempt (Clear Board included) before the reader hands over that line.

bool CTavrelDlg::AutoReconnectOn() { return ReadOptionalSetting(kAutoReconnectKey) != 0; }

void CTavrelDlg::FeedConnectedStep()
{
    WriteSetting(kKeyAutomatic, 1);
    m_bUseDataFeed = true;
    // The feed has the time field from here: a countdown stops where it is.
    StopCountdownForFeed();
    UpdateControlStates();
    for (int id : {IDC_FEED_LAPS, IDC_FEED_TIME, IDC_FLAG_STATUS})
        Label(id)->SetText(QByteArray());
    SetDlgItemText(IDC_LAPS_CAPTION, m_bRMonCountdownLaps ? "Laps Left:" : "Laps:");
    // The feed has the flag from here: no override, no ticked box, and no flag until the feed
    // names one (the Clear Board below blanks the sign's).
    m_bFlagOverride = false;
    ClearFlagBoxes();
    m_nFlag = FLAG_NONE;
    m_nFeedFlag = FLAG_NONE;
    SetTimer(TIMER_FEED_HEALTH, 1000);
    OnClearBoard();
}

void CTavrelDlg::BeginReconnect()
{
    // The dead connection's reader goes now; the health watch resumes with the next connection.
    m_CommThread.Stop();
    KillTimer(TIMER_FEED_HEALTH);
    m_bReconnecting = true;
    m_nReconnectTries = 0;
    ReconnectNow();
}

void CTavrelDlg::ReconnectNow()
{
    KillTimer(TIMER_FEED_RECONNECT);
    if (!m_bReconnecting || !m_bUseDataFeed)
        return;
    ++m_nReconnectTries;
    ShowReconnecting();
    // No worker can be running in a round (the round's own tries end before the next is
    // timed); should one not start, the round goes on after the pause all the same.
    if (!StartConnectThread(true))
        SetTimer(TIMER_FEED_RECONNECT, ReconnectPauseMs(m_nReconnectTries));
}

void CTavrelDlg::EndReconnect()
{
    KillTimer(TIMER_FEED_RECONNECT);
    m_bReconnecting = false;
}

int CTavrelDlg::ReconnectPauseMs(int tries)
{
    constexpr int kFirstPauseMs = 1000;
    constexpr int kLongestPauseMs = 10000;
    int pause = kFirstPauseMs;
    for (int i = 1; i < tries && pause < kLongestPauseMs; ++i)
        pause *= 2;
    return std::min(pause, kLongestPauseMs);
}

void CTavrelDlg::ShowReconnecting()
{
    CLabel* label = Label(IDC_FEED_STATUS);
    label->SetBkColor(kStatusOrange);
    label->SetText("Reconnecting (" + QByteArray::number(m_nReconnectTries) + ")");
}
