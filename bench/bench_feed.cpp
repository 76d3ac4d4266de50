// Feed path benchmark: the console's reader against a reader built the old way (zero-time-out
// poll, one byte per receive, a blocking hand-off per line, 20 ms of sleep after every pass),
// side by side in one process. Each reader feeds a real console (CTavrelDlg, offscreen) whose
// sign port is a pseudo-terminal; the feed comes from a loopback TCP server.
//
//   (a) latency from the moment a line's CR is handed to the server socket until the sign
//       command it causes is readable on the sign's terminal: "$G" leader laps in mode Laps
//       ("#L,<laps>\r"), or with --flags "$F" flag changes ("#S,\r#S,<FLAG>\r"); beside them
//       the same path through a bare relay thread with no console, the machine's own floor;
//   (b) the recorded Sebring session sent unthrottled: records per second through the console
//       (and, for comparison, the console's interpretation of the same records without a reader);
//   (c) ten seconds connected and idle: reader wake-ups per second and reader CPU time.
//
// Prints a table; exits 0 whatever the figures (the targets are printed beside them).
#include "Pty.h"
#include "app/TavrelDlg.h"
#include "feed/FeedFramer.h"
#include "feed/FeedTestSupport.h"
#include "platform/Hooks.h"
#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <random>
#include <set>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// (a) measures flag changes ("$F") instead of the leader's laps ("$G").
bool g_bFlagLatency = false;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The feed tests' loopback server: a listening socket and the one connection it accepts.
using Server = feedtest::LoopbackServer;

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(quint16(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The old way of reading the feed: a pass reads byte by byte while a zero-time-out poll says
// something is there, hands each complete line to the console and waits until it is handled
// (as a sent window message does), then the thread sleeps 20 ms.
class BaselineReader
{
public:
    BaselineReader(CTavrelDlg& dlg, int fd) : m_dlg(dlg), m_fd(fd) {}
    ~BaselineReader() { Stop(); }
    void Start()
    {
        m_thread = std::thread([this] { Run(); });
    }
    void Stop()
    {
        m_bExit = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    std::uint64_t BytesHandled() const { return m_nBytes.load(); }
    std::uint64_t Passes() const { return m_nPasses.load(); }
    pthread_t Handle() { return m_thread.native_handle(); }
    pid_t Tid() const { return m_nTid.load(); }

private:
    void Run()
    {
        m_nTid = ::gettid();
        int state = FeedFraming::Hunting;
        QByteArray line;
        while (!m_bExit) {
            ++m_nPasses;
            for (;;) {
                pollfd pfd{m_fd, POLLIN, 0};
                if (::poll(&pfd, 1, 0) != 1)
                    break;
                char c;
                if (::recv(m_fd, &c, 1, 0) != 1)
                    break; // a read failure; the old reader reported it and went on polling
                if (c == '\0') {
                } else if (state == FeedFraming::Hunting) {
                    if (c == '$') {
                        line = "$";
                        state = FeedFraming::Collecting;
                    }
                } else if (c == '\r') {
                    state = FeedFraming::Hunting;
                    CTavrelDlg* dlg = &m_dlg;
                    QMetaObject::invokeMethod(
                        dlg, [dlg, &line] { dlg->RunAction([&] { dlg->Console().feedLine(line); }); },
                        Qt::BlockingQueuedConnection);
                } else {
                    line.append(c);
                    if (c == '$')
                        state = FeedFraming::Hunting;
                }
                ++m_nBytes;
            }
            ::usleep(20000);
        }
    }

    CTavrelDlg& m_dlg;
    int m_fd;
    std::thread m_thread;
    std::atomic<bool> m_bExit{false};
    std::atomic<std::uint64_t> m_nBytes{0};
    std::atomic<std::uint64_t> m_nPasses{0};
    std::atomic<pid_t> m_nTid{0};
};

// What the console writes to the sign for the two kinds of line (a) sends: the relays write it
// and the measurement waits for it.
QByteArray signBytes(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    const QByteArrayList f = t.split(',');
    if (t.startsWith("$G") && f.size() > 3)
        return "#L," + f[3] + "\r";
    if (t.startsWith("$F"))
        return t.contains("Green") ? "#S,\r#S,GREEN\r" : "#S,\r#S,YELLOW\r";
    return {};
}

// The machine's own floor for (a), with no console and no Qt: a thread waits on the socket and,
// for each line, the sign bytes the console would write go straight to a sign terminal. With
// one thread it reads and writes itself: no design with a reader thread can do better. With two,
// the reader hands each read to a second thread and waits until it is done, as the console's
// reader hands its lines to the window thread: the least that design costs on this machine.
class BareRelay
{
public:
    BareRelay(int fd, const QString& signPath, bool handOff) : m_fd(fd), m_bHandOff(handOff)
    {
        m_sign = ::open(signPath.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        m_wake = ::eventfd(0, EFD_CLOEXEC);
    }
    ~BareRelay()
    {
        const std::uint64_t one = 1;
        if (m_reader.joinable()) {
            (void)!::write(m_wake, &one, sizeof one);
            m_reader.join();
        }
        if (m_handler.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_bExit = true;
            }
            m_cv.notify_all();
            m_handler.join();
        }
        for (int fd : {m_fd, m_sign, m_wake})
            if (fd >= 0)
                ::close(fd);
    }
    bool Start()
    {
        if (m_sign < 0 || m_wake < 0)
            return false;
        if (m_bHandOff)
            m_handler = std::thread([this] { Handle(); });
        m_reader = std::thread([this] { Read(); });
        return true;
    }

private:
    void Read()
    {
        QByteArray pending;
        char buffer[4096];
        for (;;) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
                return;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            pending.append(buffer, n);
            QByteArrayList lines;
            qsizetype cr;
            while ((cr = pending.indexOf('\r')) >= 0) {
                lines << pending.left(cr);
                pending.remove(0, cr + 1);
            }
            if (lines.isEmpty())
                continue;
            if (!m_bHandOff) {
                Write(lines);
                continue;
            }
            std::unique_lock lock(m_mutex);
            m_batch = lines;
            m_bOffered = true;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return !m_bOffered || m_bExit; });
        }
    }
    void Handle()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [this] { return m_bOffered || m_bExit; });
            if (m_bExit)
                return;
            Write(m_batch);
            m_bOffered = false;
            m_cv.notify_all();
        }
    }
    void Write(const QByteArrayList& lines)
    {
        for (const QByteArray& line : lines) {
            const QByteArray out = signBytes(line);
            if (!out.isEmpty())
                (void)!::write(m_sign, out.constData(), size_t(out.size()));
        }
    }
    int m_fd;
    const bool m_bHandOff;
    int m_sign = -1;
    int m_wake = -1;
    std::thread m_reader, m_handler;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    QByteArrayList m_batch;
    bool m_bOffered = false;
    bool m_bExit = false;
};

// One reader under test with what it feeds: its console, the server end, the sign terminal.
struct Rig
{
    const char* name;
    CTavrelDlg* dlg = nullptr;
    Server* server = nullptr;
    Pty* sign = nullptr;
    std::function<std::uint64_t()> bytesHandled{};
    std::vector<pid_t> readerTids{};
    std::function<double()> readerCpuMs{};
    std::function<std::uint64_t()> passes{}; // empty when the reader does not count them

    // Results.
    double latencyMedian = 0, latencyP99 = 0, latencyMax = 0;
    int latencyFailures = 0;
    double replaySeconds = -1;
    double directSeconds = -1;
    int laps = 0;
    double idleWakeupsPerSecond = 0, idleCpuMs = 0, idlePassesPerSecond = -1;
};

std::set<pid_t> threadIds()
{
    std::set<pid_t> tids;
    const QStringList entries = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        tids.insert(pid_t(e.toInt()));
    return tids;
}

// Context switches of a thread: each time it goes to sleep and each time it is preempted.
// A thread that sleeps in poll and wakes up counts one switch per wake-up.
std::uint64_t contextSwitches(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string key;
    std::uint64_t total = 0;
    while (in >> key) {
        if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
            std::uint64_t n = 0;
            in >> n;
            total += n;
        }
    }
    return total;
}

double threadCpuMs(pthread_t thread)
{
    clockid_t clock;
    if (pthread_getcpuclockid(thread, &clock) != 0)
        return 0;
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void runOnGui(QObject* context, std::function<void()> f)
{
    QMetaObject::invokeMethod(context, std::move(f), Qt::BlockingQueuedConnection);
}

QByteArray heartbeat(int i, const char* word)
{
    return QByteArray("$F,12,\"00:00:00\",\"10:00:") + QByteArray::number(10 + i % 50) +
           "\",\"00:" + QByteArray::number(10 + i % 50) + ":00\",\"" + word + "\"\r\n";
}

// (a) Latency of lap or flag changes, on the measuring thread while the console's thread runs
// free. The readers take turns sample by sample, so a busy moment of the machine falls on all
// of them alike and their figures compare.
void measureLatency(const std::vector<Rig*>& rigs, int samples)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> phase(0, 25000);
    std::vector<std::vector<double>> got(rigs.size());
    for (Rig* rig : rigs) {
        // The leader is a known car, so its unchanged position row does not go out with the laps.
        rig->server->send("$A,\"1234\",\"7\",1,\"\",\"\",\"\",1\r\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (Rig* rig : rigs)
        rig->sign->readAvailable();
    for (int i = 0; i < samples + 10; ++i) {
        for (std::size_t r = 0; r < rigs.size(); ++r) {
            Rig& rig = *rigs[r];
            QByteArray line;
            if (g_bFlagLatency) {
                line = heartbeat(i, i % 2 == 0 ? "Green " : "Yellow");
            } else {
                // The leader completes a lap: "#L" with the new count (3 digits on the sign).
                rig.laps = rig.laps % 999 + 1;
                line = "$G,1,\"1234\"," + QByteArray::number(rig.laps) + ",\"01:00:00.000\"\r\n";
            }
            const QByteArray expected = signBytes(line);
            // Lines arrive at any moment of the old reader's sleep, as a real feed's do.
            ::usleep(useconds_t(phase(rng)));
            rig.sign->readAvailable();
            const auto t0 = Clock::now();
            if (!rig.server->send(line)) {
                ++rig.latencyFailures;
                continue;
            }
            QByteArray out;
            bool ok = true;
            while (!out.contains(expected)) {
                if (!rig.sign->waitForBytes(2000)) {
                    ok = false;
                    break;
                }
                out += rig.sign->readAvailable();
            }
            const auto t1 = Clock::now();
            if (!ok) {
                ++rig.latencyFailures;
                continue;
            }
            if (i >= 10) // the first few warm caches and allocators
                got[r].push_back(ms(t1 - t0));
        }
    }
    for (std::size_t r = 0; r < rigs.size(); ++r) {
        std::vector<double>& v = got[r];
        if (v.empty())
            continue;
        std::sort(v.begin(), v.end());
        rigs[r]->latencyMedian = v[v.size() / 2];
        rigs[r]->latencyP99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
        rigs[r]->latencyMax = v.back();
    }
}

// (b) The capture, unthrottled, while a drain thread empties the sign's terminal.
void measureReplay(Rig& rig, const QByteArray& capture)
{
    std::atomic<bool> stop{false};
    std::thread drain([&] {
        while (!stop) {
            if (rig.sign->waitForBytes(20))
                rig.sign->readAvailable();
        }
    });
    const std::uint64_t before = rig.bytesHandled();
    const auto t0 = Clock::now();
    std::thread sender([&] { rig.server->send(capture); });
    const auto deadline = t0 + std::chrono::seconds(120);
    bool done = false;
    while (Clock::now() < deadline) {
        if (rig.bytesHandled() >= before + std::uint64_t(capture.size())) {
            done = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto t1 = Clock::now();
    sender.join();
    stop = true;
    drain.join();
    if (done)
        rig.replaySeconds = ms(t1 - t0) / 1000.0;
}

// (b) for comparison: the same records handed to the console's interpretation directly on its
// own thread, without any reader: what the console itself costs per record.
void measureDirect(Rig& rig, const QByteArray& capture)
{
    QByteArrayList records;
    for (QByteArray line : capture.split('\n')) {
        line.replace('\r', QByteArray());
        if (!line.isEmpty())
            records << line;
    }
    std::atomic<bool> stop{false};
    std::thread drain([&] {
        while (!stop) {
            if (rig.sign->waitForBytes(20))
                rig.sign->readAvailable();
        }
    });
    CTavrelDlg* dlg = rig.dlg;
    runOnGui(dlg, [&] {
        const auto t0 = Clock::now();
        for (const QByteArray& r : records)
            dlg->Console().feedLine(r);
        rig.directSeconds = ms(Clock::now() - t0) / 1000.0;
    });
    stop = true;
    drain.join();
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int samples = 400;
    int idleSeconds = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--samples") == 0)
            samples = std::max(20, atoi(argv[++i]));
        else if (qstrcmp(argv[i], "--idle") == 0)
            idleSeconds = std::max(1, atoi(argv[++i]));
    }
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--flags") == 0)
            g_bFlagLatency = true;

    QByteArray capture;
    int captureRecords = 0;
    const QByteArray shared = qgetenv("TAVREL_SHARED");
    const QString capturePath = QString::fromLocal8Bit(shared.isEmpty() ? QByteArray("../shared") : shared) +
                                QStringLiteral("/feeds/2009_Sebring_ALMS_Session_4.txt");
    {
        QFile f(capturePath);
        if (f.open(QIODevice::ReadOnly)) {
            capture = f.readAll();
            captureRecords = int(capture.count("$"));
        }
    }

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        std::fprintf(stderr, "bench_feed: no temporary directory\n");
        return 1;
    }
    g_PrivateRegKey.LoadFromBytes({});
    int boxes = 0;
    hooks::SetMessageBoxHook([&](const QByteArray& text, const QByteArray&) {
        std::fprintf(stderr, "bench_feed: message box: %s\n", text.constData());
        ++boxes;
        return 1;
    });
    WriteSetting(kKeyDisplayMode, MODE_LAPS);

    const auto waitGui = [&](const std::function<bool()>& pred) {
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (!pred() && Clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return pred();
    };
    const auto openSign = [&](CTavrelDlg& dlg, Pty& pty, int com) {
        if (!pty.open() || !pty.publishLink(dir.path(), com))
            return false;
        WriteSetting(kKeyComPort, com);
        dlg.ClickButton(IDC_OPEN_PORT);
        return dlg.SignSerialPort().IsOpen();
    };

    // The console's own reader: connected the way the operator connects it.
    Server serverA;
    Pty signA;
    WriteSettingText(kKeyIPAddress, "127.0.0.1");
    WriteSetting(kKeyIPPort, serverA.port());
    WriteSetting(kKeyAutomatic, 0);
    CTavrelDlg consoleA;
    consoleA.Create();
    if (!openSign(consoleA, signA, 1)) {
        std::fprintf(stderr, "bench_feed: no sign terminal\n");
        return 1;
    }
    const std::set<pid_t> threadsBefore = threadIds();
    consoleA.ClickButton(IDC_USE_DATA_FEED);
    if (!waitGui([&] { return serverA.pending(); }) || !serverA.accept() ||
        !waitGui([&] { return !consoleA.ConnectAttemptRunning() && consoleA.Console().state().m_bUseDataFeed; })) {
        std::fprintf(stderr, "bench_feed: the console did not connect\n");
        return 1;
    }
    std::vector<pid_t> readerTids{};
    for (pid_t t : threadIds())
        if (!threadsBefore.count(t))
            readerTids.push_back(t);

    // The old reader, feeding a second console that follows the feed.
    Server serverB;
    Pty signB;
    WriteSetting(kKeyAutomatic, 0);
    CTavrelDlg consoleB;
    consoleB.Create();
    if (!openSign(consoleB, signB, 2)) {
        std::fprintf(stderr, "bench_feed: no second sign terminal\n");
        return 1;
    }
    // It follows the feed as a connection makes it (the sign is cleared, read away below).
    consoleB.RunAction([&] { consoleB.Console().feedConnected(); });
    const int fdB = connectTo(serverB.port());
    if (fdB < 0 || !serverB.accept()) {
        std::fprintf(stderr, "bench_feed: the old reader did not connect\n");
        return 1;
    }
    BaselineReader baseline(consoleB, fdB);
    baseline.Start();
    waitGui([&] { return baseline.Tid() != 0; });

    Rig rigOld{"old"};
    rigOld.dlg = &consoleB;
    rigOld.server = &serverB;
    rigOld.sign = &signB;
    rigOld.bytesHandled = [&] { return baseline.BytesHandled(); };
    rigOld.readerTids = {baseline.Tid()};
    rigOld.readerCpuMs = [&] { return threadCpuMs(baseline.Handle()); };
    rigOld.passes = [&] { return baseline.Passes(); };

    Rig rigNew{"new"};
    rigNew.dlg = &consoleA;
    rigNew.server = &serverA;
    rigNew.sign = &signA;
    rigNew.bytesHandled = [&] { return consoleA.FeedReader().BytesFramed(); };
    rigNew.readerTids = readerTids;
    rigNew.readerCpuMs = [&] { return threadCpuMs(consoleA.FeedReader().ReaderHandle()); };

    // The machine's floor for (a): bare relays, each on its own connection and terminal.
    Server serverC, serverD;
    Pty signC, signD;
    const int fdC = signC.open() ? connectTo(serverC.port()) : -1;
    const int fdD = signD.open() ? connectTo(serverD.port()) : -1;
    if (fdC < 0 || !serverC.accept() || fdD < 0 || !serverD.accept()) {
        std::fprintf(stderr, "bench_feed: a bare relay did not connect\n");
        return 1;
    }
    BareRelay relay2(fdC, signC.slavePath(), true);
    BareRelay relay1(fdD, signD.slavePath(), false);
    if (!relay2.Start() || !relay1.Start()) {
        std::fprintf(stderr, "bench_feed: a bare relay has no sign terminal\n");
        return 1;
    }
    Rig rigRelay2{"relay, 2 threads"};
    rigRelay2.server = &serverC;
    rigRelay2.sign = &signC;
    Rig rigRelay1{"relay, 1 thread"};
    rigRelay1.server = &serverD;
    rigRelay1.sign = &signD;

    // The measurements run on their own thread; the console's thread runs its event loop.
    std::thread measure([&] {
        measureLatency({&rigNew, &rigOld, &rigRelay2, &rigRelay1}, samples);
        if (!capture.isEmpty()) {
            for (Rig* rig : {&rigNew, &rigOld})
                measureReplay(*rig, capture);
            measureDirect(rigNew, capture);
        }
        // Idle: nothing is sent; both readers are connected and waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        struct Snap
        {
            std::uint64_t switches = 0, passes = 0;
            double cpu = 0;
        };
        const auto snap = [](Rig& rig) {
            Snap s;
            for (pid_t t : rig.readerTids)
                s.switches += contextSwitches(t);
            s.cpu = rig.readerCpuMs();
            s.passes = rig.passes ? rig.passes() : 0;
            return s;
        };
        const Snap newBefore = snap(rigNew), oldBefore = snap(rigOld);
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const Snap newAfter = snap(rigNew), oldAfter = snap(rigOld);
        for (auto [rig, b, a] : {std::tuple{&rigNew, newBefore, newAfter}, std::tuple{&rigOld, oldBefore, oldAfter}}) {
            rig->idleWakeupsPerSecond = double(a.switches - b.switches) / idleSeconds;
            rig->idleCpuMs = a.cpu - b.cpu;
            if (rig->passes)
                rig->idlePassesPerSecond = double(a.passes - b.passes) / idleSeconds;
        }
        baseline.Stop(); // while the console's thread still answers its hand-offs
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    measure.join();

    const auto fmt = [](double v, const char* f = "%.3f") {
        char buf[64];
        std::snprintf(buf, sizeof buf, f, v);
        return std::string(buf);
    };
    std::printf("\nFeed path benchmark: old reader (poll, 1 byte per receive, 20 ms sleep) vs the console's reader\n");
    std::printf("Both feed a real console (mode Laps) whose sign is a pseudo-terminal; loopback TCP.\n");
    std::printf(
        "The relays are the machine's floor for (a), without console or Qt: a reader thread that hands\n"
        "each read to a second thread and waits for it (the console's design), and one thread alone.\n"
        "All four take turns sample by sample.\n\n");
    std::printf("(a) is measured with %s.\n\n", g_bFlagLatency
                                                    ? "\"$F\" flag changes (\"#S,\\r#S,<FLAG>\\r\" on the sign)"
                                                    : "\"$G\" leader laps in mode Laps (\"#L,<laps>\\r\" on the sign)");
    std::printf("%-44s %11s %11s %11s %11s %8s\n", "measure", "old reader", "console", "relay 2 th", "relay 1 th",
                "target");

    std::printf("%-44s %11s %11s %11s %11s %8s\n", "(a) CR sent -> sign bytes, median (ms)",
                fmt(rigOld.latencyMedian).c_str(), fmt(rigNew.latencyMedian).c_str(),
                fmt(rigRelay2.latencyMedian).c_str(), fmt(rigRelay1.latencyMedian).c_str(), "");
    std::printf("%-44s %11s %11s %11s %11s %8s\n", "(a) CR sent -> sign bytes, p99 (ms)",
                fmt(rigOld.latencyP99).c_str(), fmt(rigNew.latencyP99).c_str(), fmt(rigRelay2.latencyP99).c_str(),
                fmt(rigRelay1.latencyP99).c_str(), "< 1 ms");
    std::printf("%-44s %11s %11s %11s %11s %8s\n", "(a) CR sent -> sign bytes, max (ms)",
                fmt(rigOld.latencyMax).c_str(), fmt(rigNew.latencyMax).c_str(), fmt(rigRelay2.latencyMax).c_str(),
                fmt(rigRelay1.latencyMax).c_str(), "");
    if (capture.isEmpty()) {
        std::printf("%-44s %s\n", "(b) Sebring replay",
                    ("skipped: capture not found at " + capturePath.toStdString()).c_str());
    } else {
        const auto rate = [&](const Rig& r) {
            return r.replaySeconds > 0 ? fmt(captureRecords / r.replaySeconds, "%.0f") : std::string("timeout");
        };
        const auto secs = [&](const Rig& r) {
            return r.replaySeconds > 0 ? fmt(r.replaySeconds) : std::string("timeout");
        };
        std::printf("%-44s %11s %11s %11s %11s %8s\n",
                    ("(b) Sebring, " + std::to_string(captureRecords) + " records, total (s)").c_str(),
                    secs(rigOld).c_str(), secs(rigNew).c_str(), "-", "-", "< 1 s");
        std::printf("%-44s %11s %11s %11s %11s %8s\n", "(b) Sebring, records per second", rate(rigOld).c_str(),
                    rate(rigNew).c_str(), "-", "-", "");
        std::printf("%-44s %11s %11s %11s %11s %8s\n", "(b) same records, interpretation alone (s)", "-",
                    rigNew.directSeconds > 0 ? fmt(rigNew.directSeconds).c_str() : "-", "-", "-", "");
    }
    std::printf("%-44s %11s %11s %11s %11s %8s\n",
                ("(c) idle " + std::to_string(idleSeconds) + " s: reader wake-ups per second").c_str(),
                fmt(rigOld.idleWakeupsPerSecond, "%.1f").c_str(), fmt(rigNew.idleWakeupsPerSecond, "%.1f").c_str(), "-",
                "-", "0");
    std::printf("%-44s %11s %11s %11s %11s %8s\n", "(c) idle: read passes per second (own count)",
                fmt(rigOld.idlePassesPerSecond, "%.1f").c_str(), "-", "-", "-", "");
    std::printf("%-44s %11s %11s %11s %11s %8s\n",
                ("(c) idle: reader CPU time over " + std::to_string(idleSeconds) + " s (ms)").c_str(),
                fmt(rigOld.idleCpuMs).c_str(), fmt(rigNew.idleCpuMs).c_str(), "-", "-", "");
    if (rigOld.latencyFailures || rigNew.latencyFailures || rigRelay2.latencyFailures || rigRelay1.latencyFailures)
        std::printf("\nlatency samples without sign output: old %d, console %d, relays %d and %d\n",
                    rigOld.latencyFailures, rigNew.latencyFailures, rigRelay2.latencyFailures,
                    rigRelay1.latencyFailures);
    if (rigNew.readerTids.size() != 1)
        std::printf("\nnote: %zu new threads after connecting; wake-ups summed over all of them\n",
                    rigNew.readerTids.size());

    std::printf("\ntargets: p99 latency < 1 ms: %s; Sebring < 1 s: %s; no idle wake-ups: %s\n",
                rigNew.latencyP99 > 0 && rigNew.latencyP99 < 1.0 ? "met" : "NOT met",
                capture.isEmpty() ? "skipped"
                                  : (rigNew.replaySeconds > 0 && rigNew.replaySeconds < 1.0 ? "met" : "NOT met"),
                rigNew.idleWakeupsPerSecond == 0 ? "met" : "NOT met");
    if (boxes)
        std::printf("message boxes shown: %d\n", boxes);
    return 0;
}
