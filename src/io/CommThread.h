#pragma once
#include "feed/FeedLineFramer.h"
#include "io/SerialPort.h"
#include "io/SocketComm.h"

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

constexpr int WM_FEED_LINE = 5000;
constexpr int WM_FEED_ERROR = 5001;

// Event types posted to the console object: a complete line, and a failed read pass.
constexpr QEvent::Type FeedLineEventType = QEvent::Type(QEvent::User + WM_FEED_LINE);
constexpr QEvent::Type FeedErrorEventType = QEvent::Type(QEvent::User + WM_FEED_ERROR);

// The receiving end of the timing feed: a transport (TCP or a serial port), one reader thread
// that frames "$" lines, and the hand-off of the lines to the console's thread.
//
// Hand-off protocol (the console side):
//
//   The reader frames everything one read returned and hands the complete lines of it over as
//   one batch: it posts one FeedLineEventType event to the target object, then waits until the
//   console acknowledges it or a stop is requested. A busy feed thus costs two thread switches
//   per read, not per line, and the reader still reads nothing further until the console has
//   handled what it was given. The target's event handler does, on its own (GUI) thread:
//
//       if (e->type() == FeedLineEventType) {
//           CFeedLineScope scope(m_CommThread, e);  // BeginLine ... EndLine
//           if (!scope)                             // stale: ignore it
//               return true;
//           QByteArray text;
//           while (m_CommThread.NextLine(text))     // the lines, oldest first
//               ... handle text ...
//           return true;                            // ~CFeedLineScope runs EndLine
//       }
//
//   - BeginLine(e) returns true only for the hand-off the reader is waiting on right now. It
//     returns false for an event whose hand-off was abandoned by Stop, or that belongs to an
//     earlier Start; the console then ignores the event entirely (no lamp, no handling).
//   - NextLine gives the hand-off's lines one at a time, oldest first. It says false after the
//     last one, outside a handler, and as soon as Stop has abandoned the hand-off, so a Stop
//     from inside the handler also ends the lines of its batch not yet handled. Only the handler
//     whose BeginLine said true calls it (a stale event met in a nested event loop must not).
//   - EndLine releases the reader, which goes on framing; LinesHandled grows by the lines that
//     NextLine gave. It must follow every true BeginLine (CFeedLineScope makes that
//     exception-proof); EndLine without a BeginLine does nothing.
//   - FeedErrorEventType events need no reply.
//
//   Stop never waits for the console: a Stop on the GUI thread while a line event is queued,
//   or even from inside the handler, abandons the hand-off and returns as soon as the reader
//   thread has seen the request. If the console is still inside a handler when a new Start
//   follows, the new reader leaves the batch alone until that handler's EndLine.
//
// Lines are at most CFeedFramer::MaxLine (4096) bytes; a longer one is dropped whole and
// skipped to its end (FeedFramer.h), so a feed without CRs cannot exhaust memory. A batch holds
// the lines of one read of at most ReadChunk bytes.
//
// Threads: Start and Stop belong to whoever drives the reader (the console's thread, or the
// connect worker while the console waits for it), one call at a time and never on the reader
// thread itself; NextLine belongs to the handler whose BeginLine said true. Debug builds check
// all three. The framer, the transport and the target are the reader's own while it runs.
//
// The framer (its state, Hunting or Collecting, and its line) lives as long as the object:
// starting and stopping the reader leave it as it is, so a line cut by a reconnect continues
// with the first bytes of the new connection.
//
// The target object must outlive the running reader (Stop before destroying it).
class CCommThread
{
public:
    CCommThread();
    ~CCommThread();
    CCommThread(const CCommThread&) = delete;
    CCommThread& operator=(const CCommThread&) = delete;

    // The transport the next Start opens: connection kind 0 "Network" (TCP) or 1 "Serial", and
    // the protocol, an index into m_arrProtocols that only a serial port consults (its speed).
    // A running reader keeps the transport it was started with.
    void SetConnKind(int nConnKind) { m_nConnKind = nConnKind; }
    void SetProtocol(int nProtocol) { m_nProtocol = nProtocol; }

    // Opens the transport and starts the reader. Network (connection kind 0): nPort is the TCP
    // port, address a dotted IPv4 address. Serial (1): nPort is the serial port number, the line
    // speed comes from the protocol (0: 19200, 1: 115200, otherwise 9600), address is ignored.
    // Returns 0, or -1 when running already, without a target, when the transport does not
    // open, or when the thread cannot be created (nothing changes then). The TCP connect blocks
    // until the server answers or the connect time-out (CSocketComm::ConnectTimeoutMs) has
    // passed; run it off the GUI thread, and use CancelStart to abandon it sooner.
    // With holdLines the reader reads and frames from the start but offers the console no line
    // until ReleaseLines: whoever sets the console up for the new connection releases them
    // once that is done, so not even a server's opening burst is handled before it.
    int Start(QObject* target, int nPort, const QByteArray& address, bool holdLines = false);
    // From any thread: lets a reader started with holdLines hand its lines over.
    void ReleaseLines();
    // Why the last Start returned -1, in a few words for the operator ("connection refused");
    // read it on the thread that called Start.
    const QByteArray& StartError() const { return m_strStartError; }
    // Ends the reader thread and closes the transport; nothing when not running.
    void Stop();
    bool IsRunning() const { return m_bRunning.load(); }

    // From any thread: makes a Start blocked in its TCP connect return -1 promptly, and every
    // Start after it too until ResetCancel. Whoever launches a connection attempt calls
    // ResetCancel first (before handing Start to a worker), so a cancel is never lost.
    // CancelStart also ends a WaitForHeldLines.
    void CancelStart();
    void ResetCancel();
    // The thread that called Start with holdLines: waits until the reader has framed the
    // connection's first complete lines and holds them, its read fails, CancelStart is called,
    // or timeoutMs pass. True only for held lines: a peer that accepts and says nothing, or
    // closes at once, is not a feed yet.
    bool WaitForHeldLines(int timeoutMs);
    // From any thread: the time-out of the next TCP connects (tests shorten it).
    void SetConnectTimeout(int ms) { m_Socket.SetConnectTimeout(ms); }

    // Console side of the hand-off (see above).
    bool BeginLine(const QEvent* e);
    bool NextLine(QByteArray& line);
    void EndLine();

    // Bytes the reader asks the transport for at a time.
    static constexpr std::size_t ReadChunk = 16384;

    // Lines the console has taken with NextLine and acknowledged with EndLine, over the object's
    // life.
    std::uint64_t LinesHandled() const { return m_nLinesHandled.load(); }
    // When the current connection last received a byte; the connection's start before the
    // first byte. With ReadFailed() it lets the console show a lost connection.
    std::chrono::steady_clock::time_point LastByteTime() const;
    // Whether a read on the current connection has failed (peer closed, read error).
    bool ReadFailed() const { return m_bReadFailed.load(); }
    // Whether a batch of lines has been offered and not yet acknowledged (diagnostics and tests).
    bool LinePending() const;
    // Bytes the reader has run through the framer over the object's life (diagnostics and
    // tests: once it has grown by what a peer sent, every line in it has been handled).
    std::uint64_t BytesFramed() const { return m_nBytesFramed.load(); }
    // The running reader thread's handle (per-thread CPU figures in the benchmark).
    std::thread::native_handle_type ReaderHandle() { return m_hThread.native_handle(); }

    // The names of the connection kinds and of the protocols, in index order.
    const QStringList m_arrConnKinds;
    const QStringList m_arrProtocols;

private:
    // Reaches the stopped reader's framer and transport (tests only).
    friend class CCommThreadProbe;

    bool OpenTransport(int nPort, const QByteArray& address);
    void CloseTransport();
    void ReaderMain(int nConnKind);
    // Transport read: > 0 bytes, 0 nothing, -1 failure.
    int ReadTransport(int nConnKind, char* buffer, std::size_t n, short revents);
    bool HandOff();
    bool WaitForConsoleToLeaveLine();
    void WaitOnWake(int timeoutMs);
    void AssertNotReader() const;

    int m_nConnKind = 0;
    int m_nProtocol = 0;
    // The reader's framer: its line is the one being collected, or the last delivered line
    // until the next "$" replaces it. Only the reader touches it while running; the console
    // gets the lines handed over with NextLine.
    CFeedFramer m_framer;
    QObject* m_hWndTarget = nullptr;
    std::thread m_hThread;
    std::atomic<std::thread::id> m_readerId{}; // the running reader's thread, for the checks
    std::atomic<bool> m_bDriven{false};        // a Start or Stop is running (debug check)
    CSerialPort m_Serial;
    CSocketComm m_Socket;

    int m_nWakeFd = -1; // eventfd: stop requests reach a reader waiting in poll
    QByteArray m_strStartError;
    std::atomic<bool> m_bRunning{false};
    std::atomic<std::int64_t> m_nLastByteNs{0};
    std::atomic<bool> m_bReadFailed{false};
    std::atomic<std::uint64_t> m_nLinesHandled{0};
    std::atomic<std::uint64_t> m_nBytesFramed{0};

    // Rendezvous state, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bStop = false;
    bool m_bHoldLines = false;    // no hand-off until ReleaseLines
    bool m_bBatchHeld = false;    // the held run has lines waiting for ReleaseLines
    bool m_bCancelWait = false;   // CancelStart came: WaitForHeldLines ends at once
    std::uint64_t m_nLastSeq = 0; // never reset: events of earlier runs never match
    std::uint64_t m_nOffered = 0; // line the reader waits on, 0 when none
    bool m_bInHandler = false;    // between a true BeginLine and its EndLine
    std::thread::id m_handlerId;  // the thread of that BeginLine
    QList<QByteArray> m_arrBatch; // the lines offered; the reader fills it only while no handler runs
    qsizetype m_nNextLine = 0;    // the next line NextLine gives
};

// BeginLine on construction, EndLine on destruction when BeginLine said true.
class CFeedLineScope
{
public:
    CFeedLineScope(CCommThread& comm, const QEvent* e) : m_rComm(comm), m_bActive(comm.BeginLine(e)) {}
    ~CFeedLineScope()
    {
        if (m_bActive)
            m_rComm.EndLine();
    }
    CFeedLineScope(const CFeedLineScope&) = delete;
    CFeedLineScope& operator=(const CFeedLineScope&) = delete;
    explicit operator bool() const { return m_bActive; }

private:
    CCommThread& m_rComm;
    bool m_bActive;
};
