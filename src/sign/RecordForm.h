#pragma once
#include <QByteArray>

// The record form for scoreboards that read timing records instead of sign commands: CR LF
// terminated, comma-separated lines in the style of the timing feed. Every record still goes
// to the sign port through CTavrelDlg::SendToSign.

// One row of the running order: "$SR,<row>,"<entry>",<laps, at least 4 digits>,"<time>",00000".
// Callers give the entry and the time in the sign's characters (sign/SignText signText) and
// cut the entry to two of them; a byte the sign cannot show goes out as "?" all the same.
QByteArray PositionRecord(int row, const QByteArray& entry, int laps, const QByteArray& time);

// An empty row, sent instead of clearing the positions: entry of three spaces, laps 0,
// time 00:00:00.000.
QByteArray BlankPositionRecord(int row);

// The flag record of a flag code: GREEN, YELLOW and RED have one; white, finish, none and any
// other code have none (empty result, which SendToSign does not send).
QByteArray FlagRecord(int flagCode);
