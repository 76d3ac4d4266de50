#pragma once
#include <QByteArray>
#include <QString>

// A widget's text as the console's bytes: Latin-1, one byte per character, so every byte the
// console wrote into a widget comes back unchanged. A character beyond Latin-1 (typed or
// pasted: "😀", "€") is one "?", as the sign shows it, however many UTF-16 units it takes
// (QString::toLatin1 gives one "?" per unit, "??" for an emoji).
inline QByteArray latin1Text(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t c : text.toUcs4())
        bytes += c <= 0xFF ? char(static_cast<unsigned char>(c)) : '?';
    return bytes;
}
