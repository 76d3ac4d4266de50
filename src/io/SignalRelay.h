#pragma once
#include <QObject>

class QSocketNotifier;

// The process's stop signals as Qt signals, for both faces of the console (the window and the
// console without a window): SIGTERM, SIGINT and SIGHUP are caught, and each one that comes
// is emitted as caught(number) on the event loop of the thread that made the relay. What a face
// makes of them is its own (the window closes on all three; the console without a window
// rereads its settings on SIGHUP and ends on the others).
//
// install() comes first, before anything that could wait, and needs no application object: a
// signal that comes before the relay exists is kept (in a pipe, in order) and emitted once the
// relay's loop runs, so a stop asked for during the start is not lost and does not kill the
// process. The handler does only async-signal-safe work: it writes the signal's number to the
// pipe and, for SIGTERM and SIGINT, sets the flag stopAsked() reads, which a wait outside the
// event loop (the settings folder's lock) can look at.
//
// SIGPIPE is ignored: a peer that closes a socket (the feed, a journal reader) never kills the
// process; the write fails with EPIPE instead.
class SignalRelay : public QObject
{
    Q_OBJECT
public:
    // Catches SIGTERM, SIGINT and SIGHUP and ignores SIGPIPE. Once per process; a later call
    // does nothing and gives the first one's answer. False (errno set) when the pipe cannot be
    // made or a handler cannot be installed.
    static bool install();
    // Ignores SIGPIPE (install() does it too); false (errno set) when it cannot.
    static bool ignoreBrokenPipes();
    // Whether a SIGTERM or SIGINT has come since install(). Safe anywhere, a signal handler
    // included.
    static bool stopAsked();

    // Emits what comes from now on (and what came before) on this thread's event loop. One
    // relay at a time: the signals go to the one made last. Installs the handlers if no one
    // has. Needs a QCoreApplication.
    explicit SignalRelay(QObject* parent = nullptr);
    ~SignalRelay() override;
    SignalRelay(const SignalRelay&) = delete;
    SignalRelay& operator=(const SignalRelay&) = delete;

signals:
    // SIGTERM, SIGINT or SIGHUP, once per signal delivered, in the order they came.
    void caught(int signal);

private:
    void relay();

    QSocketNotifier* m_notifier = nullptr;
};
