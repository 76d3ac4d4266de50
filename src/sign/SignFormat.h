#pragma once
#include <QByteArray>

// Text formats shared by the sign command language and the record form.

// Seconds as an optional minus sign, two-digit hours, minutes and seconds with `decimals`
// decimals (0, 1 or 2; any other value gives 3): 65.25 -> "00:01:05.250".
// The value is rounded to the decimals shown before it is split, so the seconds never read 60
// (59.9996 -> "00:01:00.000"). Hours grow past two digits as needed ("100:00:00.000").
// A value that is not finite has no such form: the result is empty.
QByteArray FormatRaceTime(double seconds, int decimals);

// May a typed race time be sent? It must start with a digit, "-" or "."; at least one digit
// must follow the first "."; after that only digits. What stands between the first character
// and the first "." is not looked at ("12abc" passes, "5." and "1.2.3" do not; a lone "-"
// passes). Texts over 99 characters are refused: nobody types a race time that long, and
// the sign could not show it. A NUL anywhere refuses the text: the time would be read only
// up to it, and the sign would show a number other than the one in the edit.
bool IsNumericText(const QByteArray& text);

// The seconds of a typed race time: the number at the start of the text, read the same way
// in every locale (a decimal point, an optional exponent; text after the number is ignored;
// 0 when no number leads, as for a lone "-"). False when the number is not finite (a huge
// exponent, "-inf"): no clock can show it, so such a time is treated as not numeric.
bool RaceTimeSeconds(const QByteArray& text, double& seconds);

// The seconds of a time typed in the race-time field, in one of the forms the field takes:
//   seconds           "65.3", "0", ".5", also with an exponent ("1e3" is 1000 s)
//   minutes:seconds   "1:05.3", "90:00" (the seconds two digits, below 60)
//   hours:mm:ss       "1:01:05", "2:00:00.25" (minutes and seconds two digits, below 60)
// each with an optional "-" before it and, after the last number, an optional point followed
// by one or more digits. The number before the first colon has at most 15 digits. Any other
// text is no time and gives false: "12:3O", "12abc", "1:5", "5.", "1e", " 7", "+7", a lone
// "-", a NUL anywhere, over 99 characters, a number too large for a double ("1e999"). Such a text is refused whole
// rather than read up to where it stops making sense. The seconds form reads exactly as RaceTimeSeconds does, so a time
// typed in seconds goes to the sign as it always did; the other forms read as the seconds
// they come to, written out ("1:05.3" reads as "65.3").
bool ReadRaceTime(const QByteArray& text, double& seconds);

// Can the sign show a race time of `seconds`? Its fields hold two digits of hours: "#C,HH:MM"
// (and "#T,HH:MM:SS.fff") reach 99:59:59.999 at most, as the time is rounded for the sign, so
// 359999.999 s fits and 360000 s, which would go out as "#C,100:0", does not; nor does a time
// that far below zero. A time that does not fit is not sent: the sign keeps what it shows and
// the race-time field is flagged, as for a text that is no time at all.
bool RaceTimeFitsSign(double seconds);

// A typed race time the sign is sent: a time (ReadRaceTime) that the sign can show
// (RaceTimeFitsSign). False for anything else, which is not sent.
bool ReadSignRaceTime(const QByteArray& text, double& seconds);

// What the operator is told when a typed lap count does not fit the sign's `digits` lap
// digits. The sign is sent the last `digits` characters (123 on a two-digit sign shows 23),
// so a count fits when what is cut off is leading zeros only: "230" and "0230" fit three
// digits and give an empty note; "1230" gives "The sign shows 3 lap digits: 1230 goes out as
// 230.". With no digits (0 or less) nothing is sent, and any count fits.
QByteArray LapsCutNote(const QByteArray& laps, int digits);

// The integer at the start of a text: leading white space and a sign allowed, stops at the
// first non-digit, 0 when no digits lead. Saturates at the int range instead of overflowing.
// The rule is intAtStart (sign/LeadingDigits.h), beside the console's other number rules.
int LeadingInt(const QByteArray& text);
