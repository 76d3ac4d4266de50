/*
 * Makes the one-line text that stands for a password in the settings, reads such a text back and
 * checks a login against it. hash() and matches() both go through derive(), so the same password,
 * salt and iteration count give the same bytes again; parse() recovers the salt and count that
 * matches() needs. Comparing secrets and making random tokens are free functions, usable without a
 * PanelPassword.
 */
#include "panel/PanelPassword.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

namespace {

constexpr QLatin1String kAlgorithm("pbkdf2-sha256");
constexpr int kHashBytes = 32; // one SHA-256 block: more would only slow the defender
constexpr auto kBase64 = QByteArray::Base64Encoding;

// From the system's cryptographic generator (the kernel's), never a seeded one.
QByteArray randomBytes(int count)
{
    QByteArray bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        // Each turn yields four bytes and the last one only what is still wanted: 18 bytes take
        // four whole words and two bytes of a fifth.
        const quint32 word = QRandomGenerator::system()->generate();
        bytes.append(reinterpret_cast<const char*>(&word), std::min<qsizetype>(sizeof word, count - bytes.size()));
    }
    return bytes;
}

} // namespace

QByteArray PanelPassword::derive(const QByteArray& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, iterations, kHashBytes);
}

QString PanelPassword::hash(const QByteArray& password, int iterations)
{
    const QByteArray salt = randomBytes(kSaltBytes);
    return QStringList{kAlgorithm, QString::number(iterations), QString::fromLatin1(salt.toBase64(kBase64)),
                       QString::fromLatin1(derive(password, salt, iterations).toBase64(kBase64))}
        .join(QLatin1Char('$'));
}

std::optional<PanelPassword> PanelPassword::parse(const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    // Base64 has no '$' in its alphabet, so a text from hash() splits into exactly four parts.
    if (parts.size() != 4 || parts[0] != kAlgorithm)
        return std::nullopt;
    bool ok = false;
    PanelPassword p;
    p.m_iterations = parts[1].toInt(&ok);
    if (!ok || p.m_iterations < 1 || p.m_iterations > kMaxIterations)
        return std::nullopt;
    const auto salt =
        QByteArray::fromBase64Encoding(parts[2].toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    const auto hash =
        QByteArray::fromBase64Encoding(parts[3].toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    // Any salt of 8 bytes or more is taken, though hash() writes 16. The hash must be exactly 32
    // bytes, because sameSecret() refuses unequal lengths and no password could ever match.
    if (!salt || !hash || salt.decoded.size() < 8 || hash.decoded.size() != kHashBytes)
        return std::nullopt;
    p.m_salt = salt.decoded;
    p.m_hash = hash.decoded;
    return p;
}

bool PanelPassword::matches(const QByteArray& password) const
{
    return sameSecret(derive(password, m_salt, m_iterations), m_hash);
}

bool sameSecret(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray randomToken(int bytes)
{
    return randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
