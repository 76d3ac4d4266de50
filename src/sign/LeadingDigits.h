#pragma once
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Reading numbers out of text. Plain C++ on purpose: the settings loader uses it and is fuzzed
// without Qt. One scanner reads a run of decimal digits; the rules the console keeps for its
// different texts are the named functions below it, and differ on purpose:
//
//   text           digitsAtStart   digitsAtStartUnsigned32   intAtStart
//   "12abc"        12              12                        12
//   " 12"          0               0                         12   (white space skipped)
//   "-12"          0               0                         -12  (a sign is read)
//   "4294967296"   INT_MAX         4294967295                INT_MAX
//   "-9999999999"  0               0                         INT_MIN

// A run of decimal digits: where it ends (== where it began when there is none), how many
// digits it has, and its value, which stops growing at the limit it was read with instead of
// overflowing.
struct DigitRun
{
    std::size_t end = 0;
    std::size_t count = 0;
    std::uint64_t value = 0;
};

constexpr bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The white space of the C locale: blank, tab, line feed, vertical tab, form feed, return.
constexpr bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The digits of text from position from on. limit stays far below UINT64_MAX / 10, so one
// more digit on a value at the limit cannot overflow before it is cut back.
constexpr DigitRun scanDigits(std::string_view text, std::size_t from, std::uint64_t limit)
{
    DigitRun run;
    run.end = from;
    while (run.end < text.size() && isDecimalDigit(text[run.end])) {
        const auto digit = static_cast<std::uint64_t>(text[run.end] - '0');
        run.value = std::min(run.value * 10 + digit, limit);
        ++run.end;
        ++run.count;
    }
    return run;
}

// Where the first character that is not C white space stands at or after from.
constexpr std::size_t skipCSpace(std::string_view text, std::size_t from)
{
    while (from < text.size() && isCSpace(text[from]))
        ++from;
    return from;
}

// A number as the console reads it from a feed field or a typed port: the decimal digits at
// the very start of the text, 0 when it does not start with one. Neither white space nor a
// sign is skipped. A run too long for an int reads as INT_MAX, never as some other, wrapped,
// value (a position that big is off every board, a port that big fails to connect).
constexpr int digitsAtStart(std::string_view text) { return static_cast<int>(scanDigits(text, 0, INT_MAX).value); }

// The numbers of a settings file record: the same digits at the start, but the field holds an
// unsigned 32-bit number (a negative setting is stored as its two's complement), so a run too
// long reads as 4294967295.
constexpr std::uint32_t digitsAtStartUnsigned32(std::string_view text)
{
    return static_cast<std::uint32_t>(scanDigits(text, 0, UINT32_MAX).value);
}

// The integer at the start of a text as the C library reads one: white space first, then an
// optional sign, then digits; 0 when no digits follow. Saturates at the int range.
constexpr int intAtStart(std::string_view text)
{
    std::size_t i = skipCSpace(text, 0);
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::uint64_t magnitude = scanDigits(text, i, std::uint64_t(INT_MAX) + 1).value;
    if (negative)
        return static_cast<int>(-static_cast<std::int64_t>(magnitude));
    return magnitude > std::uint64_t(INT_MAX) ? INT_MAX : static_cast<int>(magnitude);
}
