#include "sign/SignText.h"

namespace {
// A character of the sign's code page (Latin-1) that shows.
constexpr bool showable(char32_t c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF); }

constexpr bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

unsigned char byteAt(const QByteArray& text, qsizetype at) { return static_cast<unsigned char>(text[at]); }

// How a UTF-8 character that starts with `lead` goes on: its length and the range of its second
// byte (which rules out over-long forms, surrogates and code points past U+10FFFF). Length 0: no
// character starts with `lead`.
struct Utf8Lead
{
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
};

Utf8Lead utf8Lead(unsigned char lead)
{
    Utf8Lead form;
    if (lead >= 0xC2 && lead <= 0xDF) {
        form.length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        form.length = 3;
        if (lead == 0xE0)
            form.low = 0xA0; // over-long below U+0800
        if (lead == 0xED)
            form.high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        form.length = 4;
        if (lead == 0xF0)
            form.low = 0x90; // over-long below U+10000
        if (lead == 0xF4)
            form.high = 0x8F; // past U+10FFFF
    }
    return form;
}

// The bytes of the UTF-8 character that starts at `at` that are well-formed (the whole
// character, or fewer where it is cut short or broken), and its code point when it is whole.
int utf8Prefix(const QByteArray& text, qsizetype at, char32_t& codePoint)
{
    const unsigned char lead = byteAt(text, at);
    const Utf8Lead form = utf8Lead(lead);
    if (form.length == 0)
        return 0;
    codePoint = lead & (0x7F >> form.length);
    int good = 1;
    for (; good < form.length && at + good < text.size(); ++good) {
        const unsigned char c = byteAt(text, at + good);
        const bool inRange = good == 1 ? c >= form.low && c <= form.high : continuation(c);
        if (!inRange)
            break;
        codePoint = (codePoint << 6) | (c & 0x3F);
    }
    return good;
}

// Is the text UTF-8 (see signText): a well-formed multi-byte character at least once, and every
// byte above 0x7F in one, but for one cut short by the end of the text.
bool readsAsUtf8(const QByteArray& text)
{
    bool multiByte = false;
    for (qsizetype at = 0; at < text.size();) {
        if (byteAt(text, at) < 0x80) {
            ++at;
            continue;
        }
        char32_t codePoint = 0;
        const int good = utf8Prefix(text, at, codePoint);
        const int length = utf8Lead(byteAt(text, at)).length;
        if (good == length && length > 0) {
            multiByte = true;
            at += good;
            continue;
        }
        // Only a character cut by the end of the text may be incomplete.
        return good > 0 && at + good == text.size() && multiByte;
    }
    return multiByte;
}
} // namespace

QByteArray signText(const QByteArray& text)
{
    const bool utf8 = readsAsUtf8(text);
    QByteArray shown;
    shown.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        char32_t c = byteAt(text, at);
        int length = 1;
        if (utf8 && c >= 0x80) {
            length = utf8Prefix(text, at, c);
            if (length < utf8Lead(byteAt(text, at)).length)
                c = U'\uFFFD'; // the character cut short at the end
        }
        shown += showable(c) ? char(static_cast<unsigned char>(c)) : kSignReplacement;
        at += length;
    }
    return shown;
}

QByteArray signBytes(const QByteArray& text)
{
    QByteArray shown = text;
    for (char& c : shown)
        if (!showable(static_cast<unsigned char>(c)))
            c = kSignReplacement;
    return shown;
}
