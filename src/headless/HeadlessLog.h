#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

// The unattended console's log: one line per event on standard error, written so that the log
// can never hold the console up. A reader that stops reading (a stalled journal, a pipe into a
// program that hangs, a terminal scrolled back with Ctrl+S) costs lines, not the sign: a line
// that cannot be written at once is counted and dropped, and once standard error takes bytes
// again the count goes out as a line of its own, "log: N lines lost (standard error took no
// more)". No line is ever cut: what a partly taken write left over goes out first.
//
// How standard error is written without waiting, by what it is:
//   - a socket (the journal's stream): send() with MSG_DONTWAIT;
//   - a pipe or a terminal: a descriptor of its own opened on the same pipe or terminal
//     (/proc/self/fd/2) and made non-blocking, so that the flag does not change the descriptor
//     it shares with the shell or the programs beside it; where that cannot be opened, a write
//     only after poll() found room (a line is far below PIPE_BUF, so it then goes in whole);
//   - anything else (a file): a plain write, which does not wait on a reader.
//
// Run by hand the lines have no time, so each starts with the local date and time to the
// millisecond ("2026-12-15 03:40:12.345 "); when standard error is the journal's stream
// (JOURNAL_STREAM names its device and inode), the journal adds its own and the line goes as it
// is.
class LogWriter : public QObject
{
public:
    // Writes to descriptor fd (standard error), which stays open and the caller's.
    explicit LogWriter(int fd);
    ~LogWriter() override;
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // One event; the newline is added.
    void write(const QString& line);
    // Whether the lines get a time of their own.
    bool stamped() const { return m_stamped; }
    // Whether descriptor fd is the journal's stream (JOURNAL_STREAM holds "device:inode").
    static bool isJournal(int fd);

private:
    enum class Kind { Socket, OwnDescriptor, PollFirst, Plain };

    // Bytes written without waiting: the count taken (0 when none), -1 when the descriptor is
    // broken for good (its reader gone).
    qint64 put(const QByteArray& bytes);
    // Writes what a partial write left and then the count of lost lines; true when nothing is
    // left waiting, so that a new line may go.
    bool catchUp();
    // A write of whole lines: what is not taken waits in m_pending.
    void send(const QByteArray& bytes);
    QByteArray stamp() const;
    void waitForRoom(bool wait);

    int m_fd = -1;
    bool m_ownFd = false;
    Kind m_kind = Kind::Plain;
    bool m_stamped = true;
    bool m_broken = false;
    QByteArray m_pending; // the rest of a line partly written
    qint64 m_lost = 0;    // lines dropped since the last that went through
    std::unique_ptr<QSocketNotifier> m_room;
};
