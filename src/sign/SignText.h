#pragma once
#include <QByteArray>

// The characters the sign can show: one byte each, the printable characters of its single-byte
// code page, which are those of Latin-1: printable ASCII (0x20 to 0x7E) and the Latin-1
// letters and signs 0xA0 to 0xFF (the accented letters of drivers' names, "é" as 0xE9). Timing
// programs send names in that code page (Windows-1252) and the console always sent them on as
// they came. Control characters are not among them: a CR or LF inside a field would end the
// command there and start another (a grid entry "12\r#R" would blank the board).
//
// Every other character goes out as one "?", the replacement the sign shows for what it cannot:
// "😀" becomes "?", as does a Windows-1252 curly quote (0x80 to 0x9F are control codes in
// Latin-1).
//
// Text reaches the console as bytes in one of two ways: single-byte text (the feed's Windows-1252
// names, what the window hands over as Latin-1) and UTF-8 (text pasted or typed as UTF-8 and
// handed over byte by byte). A text is read as UTF-8 when it holds at least one well-formed
// multi-byte UTF-8 character and every byte above 0x7F belongs to one, but for a character cut
// short at the very end; otherwise each byte is one character. So "éü😀" in UTF-8 goes out as
// "\xE9\xFC?", the same text cut after the first byte of its last character likewise (the cut
// character is one "?"), "J\xE9r" from the feed as it came, and no character is ever cut: the
// result has one byte per character, so cutting it to the sign's field (the lap digits, a
// record's two-letter entry) cuts between characters.
QByteArray signText(const QByteArray& text);

// The last guard before the wire, for a command's fields: every byte the sign cannot show
// (control characters, 0x7F to 0x9F) as "?", every other byte as it is, with no reading of
// UTF-8. What signText gives passes unchanged, so the two never disagree; a field that skipped
// signText can still neither end its command nor carry a control character.
QByteArray signBytes(const QByteArray& text);

// The replacement for a character the sign cannot show.
inline constexpr char kSignReplacement = '?';
