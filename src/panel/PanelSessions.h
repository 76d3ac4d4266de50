#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

// The panel's logins. A session is two secrets from the system's random generator: the token
// its cookie carries and the token its page sends with each action (X-CSRF-Token), which another
// site's page cannot read. A session belongs to the address that logged in, and ends after
// idleMs without a request or on logout. Times are monotonic milliseconds.
class PanelSessions
{
public:
    struct Session
    {
        quint64 id = 0;
        QByteArray token;
        QByteArray csrf;
        QString client; // the address key it logged in from (clientKey)
        qint64 lastUse = 0;
    };

    PanelSessions(qint64 idleMs, int maxSessions) : m_idleMs(idleMs), m_max(maxSessions) {}

    // A new session; the least recently used one makes room when there are maxSessions.
    const Session& open(const QString& client, qint64 now);
    // The live session (not idle past the limit) whose token is one of tokens, from client, with
    // its use brought to now; nullptr when there is none. Every session's token is compared in
    // full, in constant time.
    const Session* use(const QList<QByteArray>& tokens, const QString& client, qint64 now);
    void close(quint64 id);
    // Ends the sessions idle too long; their ids.
    QList<quint64> expire(qint64 now);
    bool contains(quint64 id) const;
    qint64 idleMs() const { return m_idleMs; }

private:
    qint64 m_idleMs;
    int m_max;
    quint64 m_nextId = 1;
    std::vector<Session> m_sessions;
};

// Wrong passwords per address: after `failures` wrong ones within windowMs, the address is
// refused (429) for blockMs. Logins still being checked count against the budget, so a client
// cannot have more guesses checked at once than it has left.
class LoginThrottle
{
public:
    LoginThrottle(int failures, qint64 windowMs, qint64 blockMs)
        : m_failures(failures), m_windowMs(windowMs), m_blockMs(blockMs)
    {}

    // 0 when the address may try a password now, else the milliseconds until it may.
    qint64 refusedFor(const QString& client, qint64 now);
    void begin(const QString& client);
    // The check of a password begun is over. True when this failure starts a block.
    bool end(const QString& client, bool right, qint64 now);
    qint64 blockMs() const { return m_blockMs; }

private:
    struct Record
    {
        QList<qint64> failures; // times of the wrong passwords within the window
        int checking = 0;
        qint64 blockedUntil = 0;
    };
    void prune(Record& r, qint64 now) const;
    void forgetIdle(qint64 now);

    int m_failures;
    qint64 m_windowMs;
    qint64 m_blockMs;
    QHash<QString, Record> m_records;
};

// The key under which the bounds count a client: an IPv4 address as itself (an IPv4 client of
// a dual-stack listener too), an IPv6 address by its /64 network, since one host holds a whole
// /64 and would otherwise count as a new client with each address it picks.
class QHostAddress;
QString clientKey(const QHostAddress& address);
// The address as a person reads it in a log ("192.168.1.30", "fe80::1").
QString clientName(const QHostAddress& address);
