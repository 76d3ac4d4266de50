#pragma once
#include "SignDecoder.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The sign's record for after the race: one line per decoded command and per event of the tap,
// each stamped with the local date and time to the millisecond, appended to a file and written
// out line by line, so that a crash or a pulled plug loses at most the line being written.
//
//   2026-12-14 15:02:03.123  #L,12  LAPS 12
//   2026-12-14 15:02:03.164  ?? 1b 41
//   2026-12-14 15:02:04.020  forward: /dev/ttyUSB0 gone: Input/output error
//
// A command shows its bytes (printable ASCII as it is, a backslash as \\, other bytes as \xNN)
// and the decoded line; a command the sign does not know shows its bytes in hex after "??"
// (with the decoder's description when it has more to say, as for an overlong run).
//
// The log never stops or holds up the sign. Only a regular file or a device is taken (a FIFO
// would block the sign at start and whenever its reader stalls), opened without waiting. A line
// that cannot be written (a full disk, a file-size limit) is counted as lost; one cut short by
// such a failure is ended before anything else is written, so no line is glued to it, and the
// first line that goes through again is preceded by a marker line saying what was lost:
//
//   2026-12-14 15:02:03.123  #P,3,12
//   2026-12-14 15:04:10.500  log: resumed after a write failure at 2026-12-14 15:02:03.123
//                            (File too large): 2 lines lost, the line above cut short
class CommandLog
{
public:
    CommandLog() = default;
    ~CommandLog();
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    // Opens (creating) the file for appending. False with errorString() when it cannot.
    bool open(const QString& path);
    QString path() const { return m_path; }

    // The text of a command's line after its time stamp.
    static QString commandText(const SignCommand& command);
    static QString stamp(const QDateTime& when);

    // Each returns false when the line could not be written; errorString() says why. A failed
    // line never stops the next one from being tried.
    bool command(const SignCommand& command);
    bool event(const QString& text);

    // True while the last write failed.
    bool failing() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

private:
    bool writeLine(const QString& text);
    QByteArray resumeLine(const QString& now) const;

    int m_fd = -1;
    QString m_path;
    QString m_error;
    // Since the first line that failed: lines lost, when and why, and whether the file now ends
    // in the middle of a line.
    qint64 m_lost = 0;
    QString m_failedAt;
    QString m_failure;
    bool m_cut = false;
};
