#pragma once
#include <QByteArray>

// The sign's command language: one CR-terminated ASCII command per write, no answer. Every
// command the console sends is built here; the console decides when, these only say how.
// An empty argument is how a field is cleared ("#L,\r" blanks the laps). The callers give the
// text in the sign's own characters (sign/SignText signText); a byte the sign cannot show that
// reaches a builder all the same goes out as "?" (signBytes), so a field never ends its command.

// The flag the console follows and the items the sign shows.
enum FlagCode : int { FLAG_NONE = 0, FLAG_GREEN = 1, FLAG_YELLOW = 2, FLAG_RED = 3, FLAG_FINISH = 4, FLAG_WHITE = 5 };
enum DisplayMode : int { MODE_OFF = 0, MODE_LAPS = 1, MODE_TIME = 2, MODE_BOTH = 3, MODE_TIME_ATTACK = 4 };

// "#D,LAPS", "#D,TIME", "#D,BOTH", and "#D," (nothing shown) for Off. Time Attack has no
// display command of its own: empty.
QByteArray displayCommand(int mode);

// "#L,<laps>": the laps field.
QByteArray lapsCommand(const QByteArray& laps);

// "#T,<time>": the running time with fractions.
QByteArray runningTimeCommand(const QByteArray& time);

// "#C,<text>": the four-digit clock field (time of day, long race times).
QByteArray clockCommand(const QByteArray& text);

// A typed race time of `seconds` (finite) as the sign shows it, by size:
//   up to 99.999 s         "#T,HH:MM:SS.fff" (the running time with fractions, also 0 and
//                          negative times);
//   over 99.999 s to 5999 s "#C,MM:SS" with the minutes counted on past the hour, so 3700 s
//                          shows 61:40 and 5999 s 99:59 (the clock field holds four digits,
//                          and 99:59 is what the 5999 s bound is there for; showing the
//                          minutes within the hour would put 01:40 up for 3700 s, a time an
//                          hour short);
//   over 5999 s            "#C,HH:MM", the first five characters of the formatted time.
// A time the sign cannot show (100 hours or more either side of zero, see RaceTimeFitsSign)
// has no command (empty), which the console does not send: cut to the field it would read
// "#C,100:0", and 1e9 s "#C,27777".
QByteArray raceTimeCommand(double seconds);

// "#S,GREEN", "#S,YELLOW", "#S,RED", "#S,FINISH", "#S,WHITE"; no command (empty) for
// FLAG_NONE or another code.
QByteArray flagCommand(int flagCode);

// "#S,": no flag shown.
QByteArray clearFlagCommand();

// "#P,<row>,<text>": one row of the running order.
QByteArray positionCommand(int row, const QByteArray& text);

// "#P,": every row blank.
QByteArray clearPositionsCommand();

// "#P,1,<car>,<time>": the Time Attack line.
QByteArray timeAttackCommand(const QByteArray& car, const QByteArray& time);

// "#B,<level>": brightness.
QByteArray brightnessCommand(int level);

// "#R": blanks the whole sign.
QByteArray resetCommand();

// "d<number>": a flag sign shows a DQ number; "0" takes it down.
QByteArray dqCommand(const QByteArray& number);
QByteArray clearDqCommand();
