#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// The panel's password as the settings file keeps it: never the password, only a salted
// PBKDF2-HMAC-SHA256 hash of it, in one text that holds the algorithm, the number of
// iterations, the salt and the hash: "pbkdf2-sha256$310000$SALT$HASH", salt and hash in base64.
class PanelPassword
{
public:
    // What `tavrel-settings set-panel-password` stores: slow enough that a stolen settings file
    // does not give the password up to a guessing run, quick enough for a login (a fraction of a
    // second, computed off the console's thread).
    static constexpr int kIterations = 310000;
    static constexpr int kSaltBytes = 16;
    // A stored text asking for more than this is damaged or hostile: one login would hold a
    // core for minutes.
    static constexpr int kMaxIterations = 10000000;

    // The stored text for a password, with a fresh random salt.
    static QString hash(const QByteArray& password, int iterations = kIterations);
    // The stored text read back; nothing when it is not one hash() makes.
    static std::optional<PanelPassword> parse(const QString& stored);

    // Whether the password is the one hashed (compared in constant time).
    bool matches(const QByteArray& password) const;
    int iterations() const { return m_iterations; }
    QByteArray salt() const { return m_salt; }

private:
    static QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations);

    int m_iterations = 0;
    QByteArray m_salt;
    QByteArray m_hash;
};

// Whether two secrets are equal, in a time that depends on their lengths only (never on where
// they first differ), so a guesser learns nothing from how long a refusal takes.
bool sameSecret(const QByteArray& a, const QByteArray& b);

// bytes random bytes from the system's generator, as unpadded base64url (cookie- and
// header-safe).
QByteArray randomToken(int bytes);
