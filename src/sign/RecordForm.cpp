/*
 * Turns running-order rows and flag codes into complete CR LF records, keeping nothing between
 * calls and giving an empty array where a flag has no record.
 */
#include "sign/RecordForm.h"
#include "sign/SignCommands.h"
#include "sign/SignText.h"

#include <QString>

QByteArray PositionRecord(int row, const QByteArray& entry, int laps, const QByteArray& time)
{
    // The precision in %.4i pads with zeros but does not cut: 7 laps go out as 0007, 12345 as
    // 12345.
    return "$SR," + QByteArray::number(row) + ",\"" + signBytes(entry) + "\"," +
           QString::asprintf("%.4i", laps).toLatin1() + ",\"" + signBytes(time) + "\",00000\r\n";
}

QByteArray BlankPositionRecord(int row)
{
    return "$SR," + QByteArray::number(row) + ",\"   \",0,\"00:00:00.000\",00000\r\n";
}

QByteArray FlagRecord(int flagCode)
{
    const char* word = nullptr;
    switch (flagCode) {
    case FLAG_GREEN: word = "GREEN"; break;
    case FLAG_YELLOW: word = "YELLOW"; break;
    case FLAG_RED: word = "RED"; break;
    default: return {}; // no record for white, finish, or clearing a flag
    }
    return QByteArray("$F,99999,\"00:00:00\",\"00:00:00\",\"00:00:00\",\"") + word + "\"\r\n";
}
