/*
 * Keeps logged-in sessions in a vector and failed logins in a hash keyed by client string, both in
 * memory and driven by the time the caller passes in. A login asks refusedFor(), then brackets its
 * password check with begin() and end(), which count it against the client's budget. Sessions and
 * throttle records age out only when a call here looks at them, as nothing runs on a timer.
 */
#include "panel/PanelSessions.h"

#include "panel/PanelPassword.h"

#include <QHostAddress>

#include <algorithm>

namespace {
constexpr int kTokenBytes = 32;
// Bounds the throttle's table: addresses with nothing to remember are forgotten once it holds
// this many.
constexpr int kMaxThrottleRecords = 4096;
} // namespace

const PanelSessions::Session& PanelSessions::open(const QString& client, qint64 now)
{
    // Making room first keeps the count within m_max; the empty test keeps erase() off end() when
    // m_max is 0.
    if (int(m_sessions.size()) >= m_max && !m_sessions.empty()) {
        auto oldest = std::min_element(m_sessions.begin(), m_sessions.end(),
                                       [](const Session& a, const Session& b) { return a.lastUse < b.lastUse; });
        m_sessions.erase(oldest);
    }
    Session s;
    s.id = m_nextId++;
    s.token = randomToken(kTokenBytes);
    s.csrf = randomToken(kTokenBytes);
    s.client = client;
    s.lastUse = now;
    m_sessions.push_back(std::move(s));
    // The reference points into the vector, so the next open(), close() or expire() may invalidate
    // it.
    return m_sessions.back();
}

const PanelSessions::Session* PanelSessions::use(const QList<QByteArray>& tokens, const QString& client, qint64 now)
{
    Session* found = nullptr;
    // No early exit: how long a refusal takes says nothing about which token came close.
    for (Session& s : m_sessions) {
        for (const QByteArray& t : tokens) {
            if (sameSecret(t, s.token) && s.client == client && now - s.lastUse < m_idleMs)
                found = &s;
        }
    }
    if (found)
        found->lastUse = now;
    return found;
}

void PanelSessions::close(quint64 id)
{
    std::erase_if(m_sessions, [id](const Session& s) { return s.id == id; });
}

QList<quint64> PanelSessions::expire(qint64 now)
{
    QList<quint64> ended;
    std::erase_if(m_sessions, [&](const Session& s) {
        // Same limit as in use(): a session idle for exactly m_idleMs is over in both.
        if (now - s.lastUse < m_idleMs)
            return false;
        ended << s.id;
        return true;
    });
    return ended;
}

bool PanelSessions::contains(quint64 id) const
{
    return std::any_of(m_sessions.begin(), m_sessions.end(), [id](const Session& s) { return s.id == id; });
}

void LoginThrottle::prune(Record& r, qint64 now) const
{
    // With a window of 60000, a failure at 1000 still counts at 60999 and is gone at 61000.
    r.failures.removeIf([&](qint64 t) { return now - t >= m_windowMs; });
    if (r.blockedUntil <= now)
        r.blockedUntil = 0;
}

void LoginThrottle::forgetIdle(qint64 now)
{
    if (m_records.size() < kMaxThrottleRecords)
        return;
    for (auto it = m_records.begin(); it != m_records.end();) {
        prune(*it, now);
        // A record with a check running must stay, or end() would start from a fresh one and lose
        // the count.
        if (it->failures.isEmpty() && it->checking == 0 && it->blockedUntil == 0)
            it = m_records.erase(it);
        else
            ++it;
    }
}

// With a limit of 5, three failures and two running checks refuse the next try for 1000 ms.
qint64 LoginThrottle::refusedFor(const QString& client, qint64 now)
{
    forgetIdle(now);
    auto it = m_records.find(client);
    if (it == m_records.end())
        return 0;
    prune(*it, now);
    // prune() has zeroed a block that is over, so the remainder is above 0.
    if (it->blockedUntil)
        return it->blockedUntil - now;
    // Passwords still being checked would each be a guess beyond the budget if they turn out
    // wrong; the next may try once they are done.
    return int(it->failures.size()) + it->checking >= m_failures ? 1000 : 0;
}

void LoginThrottle::begin(const QString& client) { ++m_records[client].checking; }

bool LoginThrottle::end(const QString& client, bool right, qint64 now)
{
    Record& r = m_records[client];
    r.checking = std::max(0, r.checking - 1);
    prune(r, now);
    if (right) {
        r.failures.clear();
        return false;
    }
    r.failures << now;
    if (int(r.failures.size()) < m_failures)
        return false;
    // Emptied so that the client has its whole budget again once the block ends.
    r.failures.clear();
    r.blockedUntil = now + m_blockMs;
    return true;
}

QString clientKey(const QHostAddress& address)
{
    bool isV4 = false; // an IPv4 address, or one mapped into IPv6
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Clears the host half: 2001:db8:1:2:3:4:5:6 becomes 2001:db8:1:2::/64.
    std::fill(bytes.c + 8, bytes.c + 16, 0);
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QString clientName(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}
