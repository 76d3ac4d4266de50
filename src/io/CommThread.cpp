#include "io/CommThread.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace {

// A line event names the hand-off it belongs to, so a late event from an abandoned hand-off or
// an earlier run is recognised as stale.
class CFeedLineEvent : public QEvent
{
public:
    explicit CFeedLineEvent(std::uint64_t nSeq) : QEvent(FeedLineEventType), m_nSeq(nSeq) {}
    const std::uint64_t m_nSeq;
};

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Between two failed read passes, so a dead connection reports about fifty times a second
// instead of spinning.
constexpr int FailurePaceMs = 20;

// Start and Stop write the thread handle and the transport without a lock: debug builds check
// that no two of them overlap.
class CDriveTurn
{
public:
    explicit CDriveTurn(std::atomic<bool>& driven) : m_rDriven(driven)
    {
        [[maybe_unused]] const bool overlapping = m_rDriven.exchange(true);
        Q_ASSERT_X(!overlapping, "CCommThread", "Start or Stop while another one runs");
    }
    ~CDriveTurn() { m_rDriven.store(false); }
    CDriveTurn(const CDriveTurn&) = delete;
    CDriveTurn& operator=(const CDriveTurn&) = delete;

private:
    std::atomic<bool>& m_rDriven;
};

} // namespace

CCommThread::CCommThread()
    : m_arrConnKinds{QStringLiteral("Network"), QStringLiteral("Serial")},
      m_arrProtocols{QStringLiteral("Orvanne Pulse"),
                     QStringLiteral("Orvanne Quill"),
                     QStringLiteral("RMonitor"),
                     QStringLiteral("AMB Tranx-2/Compatibility"),
                     QStringLiteral("AMB Tranx-2.5/Enhanced"),
                     QStringLiteral("AMB Tranx-3/P3")}
{
    m_nWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CCommThread::~CCommThread()
{
    Stop();
    if (m_nWakeFd >= 0)
        ::close(m_nWakeFd);
}

void CCommThread::AssertNotReader() const
{
    // A Stop there would join the thread it runs on; a NextLine there would wait on itself.
    Q_ASSERT_X(std::this_thread::get_id() != m_readerId.load(), "CCommThread", "called on the reader thread");
}

int CCommThread::Start(QObject* target, int nPort, const QByteArray& address, bool holdLines)
{
    AssertNotReader();
    const CDriveTurn turn(m_bDriven);
    if (IsRunning() || !target || m_nWakeFd < 0) {
        m_strStartError = IsRunning() ? "the reader runs already" : "no reader";
        return -1;
    }
    if (!OpenTransport(nPort, address)) {
        m_strStartError =
            m_nConnKind == 0 ? m_Socket.LastErrorText() : "serial port " + QByteArray::number(nPort) + " does not open";
        return -1;
    }

    m_hWndTarget = target;
    {
        std::lock_guard lock(m_mutex);
        m_bStop = false;
        m_bHoldLines = holdLines;
        m_bBatchHeld = false;
        m_nOffered = 0;
    }
    std::uint64_t count;
    (void)!::read(m_nWakeFd, &count, sizeof count); // forget the previous run's stop request
    m_nLastByteNs.store(nowNs());
    m_bReadFailed.store(false);
    try {
        // The reader gets the kind it was opened with: a SetConnKind during the run is for the
        // next Start.
        m_hThread = std::thread(&CCommThread::ReaderMain, this, m_nConnKind);
    } catch (const std::system_error&) {
        CloseTransport();
        m_strStartError = "no reader thread";
        return -1;
    }
    m_readerId.store(m_hThread.get_id());
    m_bRunning.store(true);
    return 0;
}

void CCommThread::Stop()
{
    AssertNotReader();
    const CDriveTurn turn(m_bDriven);
    if (!IsRunning())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_cv.notify_all();
    const std::uint64_t one = 1;
    (void)!::write(m_nWakeFd, &one, sizeof one);
    // The reader only ever waits in poll (woken by the descriptor) or on m_cv (woken above), and
    // never for the console once a stop is requested, so this join is prompt on any thread.
    m_hThread.join();
    m_readerId.store(std::thread::id());
    m_bRunning.store(false);
    CloseTransport();
}

bool CCommThread::OpenTransport(int nPort, const QByteArray& address)
{
    if (m_nConnKind == 0)
        return m_Socket.Connect(address, nPort);
    const int baud = m_nProtocol == 0 ? 19200 : m_nProtocol == 1 ? 115200 : 9600;
    try {
        return m_Serial.Open(nPort, baud, CSerialPort::NoParity, 8, CSerialPort::OneStopBit, CSerialPort::NoFlowControl,
                             false);
    } catch (const CSerialException&) {
        m_Serial.Close();
        return false;
    }
}

void CCommThread::CloseTransport()
{
    m_Serial.Close();
    m_Socket.Close();
}

int CCommThread::ReadTransport(int nConnKind, char* buffer, std::size_t n, short revents)
{
    int got;
    if (nConnKind == 0) {
        got = m_Socket.Receive(buffer, n);
    } else {
        try {
            got = int(m_Serial.Read(buffer, n));
        } catch (const CSerialException&) {
            got = -1;
        }
    }
    // An error or hang-up condition with nothing to read would wake poll at once forever.
    if (got == 0 && (revents & (POLLERR | POLLHUP | POLLNVAL)))
        got = -1;
    return got;
}

void CCommThread::WaitOnWake(int timeoutMs)
{
    pollfd pfd{m_nWakeFd, POLLIN, 0};
    ::poll(&pfd, 1, timeoutMs);
}

bool CCommThread::WaitForConsoleToLeaveLine()
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return !m_bInHandler || m_bStop; });
    return !m_bStop;
}

void CCommThread::ReleaseLines()
{
    {
        std::lock_guard lock(m_mutex);
        m_bHoldLines = false;
    }
    m_cv.notify_all();
}

bool CCommThread::WaitForHeldLines(int timeoutMs)
{
    AssertNotReader();
    std::unique_lock lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                  [this] { return m_bBatchHeld || m_bReadFailed.load() || m_bCancelWait || m_bStop; });
    return m_bBatchHeld && !m_bCancelWait && !m_bStop;
}

void CCommThread::CancelStart()
{
    m_Socket.CancelConnect();
    {
        std::lock_guard lock(m_mutex);
        m_bCancelWait = true;
    }
    m_cv.notify_all();
}

void CCommThread::ResetCancel()
{
    m_Socket.ResetCancel();
    std::lock_guard lock(m_mutex);
    m_bCancelWait = false;
}

bool CCommThread::HandOff()
{
    std::unique_lock lock(m_mutex);
    if (m_bHoldLines) {
        // Whoever waits for the held connection's first lines learns of them now.
        m_bBatchHeld = true;
        m_cv.notify_all();
    }
    m_cv.wait(lock, [this] { return !m_bHoldLines || m_bStop; });
    if (m_bStop)
        return false;
    const std::uint64_t seq = ++m_nLastSeq;
    m_nOffered = seq;
    m_nNextLine = 0;
    lock.unlock();
    QCoreApplication::postEvent(m_hWndTarget, new CFeedLineEvent(seq));
    lock.lock();
    m_cv.wait(lock, [&] { return m_nOffered != seq || m_bStop; });
    if (m_nOffered == seq) {
        m_nOffered = 0; // abandoned: a late BeginLine for it says false
        return false;
    }
    return true;
}

void CCommThread::ReaderMain(int nConnKind)
{
    const int fd = nConnKind == 0 ? m_Socket.Handle() : m_Serial.Handle();
    char buffer[ReadChunk];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_nWakeFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (fds[1].revents & POLLIN)
            break; // only Stop writes the wake-up descriptor during a run
        if (r < 0 && errno == EINTR)
            continue;
        const int n = r < 0 ? -1 : ReadTransport(nConnKind, buffer, sizeof buffer, fds[0].revents);
        if (n < 0) {
            {
                // Under the lock, so a wait for the first lines cannot miss it.
                std::lock_guard lock(m_mutex);
                m_bReadFailed.store(true);
            }
            m_cv.notify_all();
            QCoreApplication::postEvent(m_hWndTarget, new QEvent(FeedErrorEventType));
            WaitOnWake(FailurePaceMs);
            continue;
        }
        if (n == 0)
            continue;
        m_nLastByteNs.store(nowNs());
        // After a hand-off that Stop abandoned while the console was already handling it, the
        // console may still be reading the batch; a new run must not touch it until EndLine.
        if (!WaitForConsoleToLeaveLine())
            break;
        m_arrBatch.clear();
        m_framer.Feed(buffer, std::size_t(n), [&](const QByteArray& line) {
            m_arrBatch.append(line);
            return true;
        });
        // Counted once the console has handled the lines, so a grown count means they are done.
        const bool handedOver = m_arrBatch.isEmpty() || HandOff();
        m_nBytesFramed.fetch_add(std::uint64_t(n));
        if (!handedOver)
            break;
    }
}

bool CCommThread::BeginLine(const QEvent* e)
{
    const auto* line = dynamic_cast<const CFeedLineEvent*>(e);
    if (!line)
        return false;
    std::lock_guard lock(m_mutex);
    if (m_bInHandler || m_nOffered == 0 || line->m_nSeq != m_nOffered)
        return false;
    m_bInHandler = true;
    m_handlerId = std::this_thread::get_id();
    return true;
}

bool CCommThread::NextLine(QByteArray& line)
{
    AssertNotReader();
    std::lock_guard lock(m_mutex);
    Q_ASSERT_X(!m_bInHandler || m_handlerId == std::this_thread::get_id(), "CCommThread::NextLine",
               "called off the thread of the handler whose BeginLine said true");
    // m_nOffered drops to 0 when Stop abandons the hand-off, and a new run leaves it at 0 until
    // this handler's EndLine: the rest of the batch is then not handled.
    if (!m_bInHandler || m_nOffered == 0 || m_nNextLine >= m_arrBatch.size())
        return false;
    line = m_arrBatch.at(m_nNextLine++);
    return true;
}

void CCommThread::EndLine()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_bInHandler)
            return;
        m_bInHandler = false;
        // The reader cannot have offered another batch meanwhile (it waits for this one, or a
        // new run waits for the handler to end), so whatever is offered is this batch.
        m_nOffered = 0;
        m_nLinesHandled.fetch_add(std::uint64_t(m_nNextLine));
    }
    m_cv.notify_all();
}

std::chrono::steady_clock::time_point CCommThread::LastByteTime() const
{
    return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::nanoseconds(m_nLastByteNs.load())));
}

bool CCommThread::LinePending() const
{
    std::lock_guard lock(m_mutex);
    return m_nOffered != 0;
}
