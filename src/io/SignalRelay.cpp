#include "io/SignalRelay.h"

#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_stopAsked = 0;
// The answer of the first install(), which later calls give again: 0 not tried, 1 done, -1
// failed (with g_installErrno).
int g_installed = 0;
int g_installErrno = 0;
SignalRelay* g_currentRelay = nullptr;

// Only async-signal-safe work here: the signal's number goes down the pipe to the event loop,
// and a stop is also noted where a wait outside the loop looks (stopAsked). errno is the
// interrupted code's and is kept.
void onSignal(int sig)
{
    const int savedErrno = errno;
    if (sig != SIGHUP)
        g_stopAsked = 1;
    const auto c = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
    errno = savedErrno;
}

bool installOnce()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa
    {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        if (::sigaction(sig, &sa, nullptr) != 0)
            return false;
    return SignalRelay::ignoreBrokenPipes();
}

} // namespace

bool SignalRelay::install()
{
    if (g_installed == 0) {
        g_installed = installOnce() ? 1 : -1;
        g_installErrno = errno;
    }
    if (g_installed < 0)
        errno = g_installErrno;
    return g_installed > 0;
}

bool SignalRelay::ignoreBrokenPipes()
{
    struct sigaction ignore
    {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

bool SignalRelay::stopAsked() { return g_stopAsked != 0; }

SignalRelay::SignalRelay(QObject* parent) : QObject(parent)
{
    install();
    if (g_signalPipe[0] < 0)
        return; // no pipe: nothing can come
    if (g_currentRelay && g_currentRelay->m_notifier)
        g_currentRelay->m_notifier->setEnabled(false);
    g_currentRelay = this;
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalRelay::relay);
}

SignalRelay::~SignalRelay()
{
    if (g_currentRelay == this)
        g_currentRelay = nullptr;
}

void SignalRelay::relay()
{
    // A slot may end this relay, or make another that takes the signals over.
    const QPointer<SignalRelay> self(this);
    char sig = 0;
    while (self && m_notifier->isEnabled() && ::read(g_signalPipe[0], &sig, 1) > 0)
        emit caught(sig);
}
