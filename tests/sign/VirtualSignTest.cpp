// The virtual sign program itself: started with --dump, it publishes its COM link, prints what a
// client writes there as decoded lines, and removes the link when told to stop.

#include "ProgramProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

// Returns at most count lines of the program's standard output, without their line ends.
// canReadLine() holds back a line whose end has not come, so half a line is never returned. When
// ms run out the list is just shorter, and the caller's comparison then shows which lines did
// arrive.
QStringList readLines(QProcess& proc, int count, int ms)
{
    QStringList lines;
    QDeadlineTimer deadline(ms);
    while (lines.size() < count && !deadline.hasExpired()) {
        while (proc.canReadLine() && lines.size() < count)
            lines << QString::fromUtf8(proc.readLine()).chopped(1);
        // The time left can reach 0 between the loop's test and this call; at least 1 ms keeps the
        // wait positive and bounded, since QProcess takes -1 as no limit.
        if (lines.size() < count)
            proc.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return lines;
}

} // namespace

TEST(VirtualSign, DumpsWhatTheConsoleWritesToItsComLink)
{
    const QString program = signProgram();
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << "build the tavrel-sign target first: " << program.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("COM42"));

    // Declared after dir, so it is destroyed first: when an ASSERT returns early, QProcess's
    // destructor kills a sign still running before its directory is removed.
    QProcess sign;
    sign.start(program, {QStringLiteral("--dump"), QStringLiteral("--port"), QStringLiteral("42"),
                         QStringLiteral("--dir"), dir.path()});
    ASSERT_TRUE(sign.waitForStarted(5000)) << sign.errorString().toStdString();
    // The link is the sign's ready signal. The open() below has no O_CREAT, so before the link
    // exists it would fail.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(link).isSymLink(); }, 5000)) << "no COM42 link appeared";

    // Written as the console does: one write per command, the port closed and opened again
    // in between, a record's LF and a command cut in two.
    const QList<QByteArray> writes = {
        "#D,BOTH\r", "#L,12\r", "$SR,1,\"12\",0007,\"00:01:05.250\",00000\r\n", "#P,3,1", "23\r#S,GREEN\r", "\x07?\r",
    };
    // Writes four and five, "#P,3,1" and "23\r#S,GREEN\r", must come out as POS 3 "123" and then
    // FLAG GREEN, so the sign has to keep an unfinished command while the port is closed.
    for (int i = 0; i < writes.size(); ++i) {
        const int fd = ::open(QFile::encodeName(link).constData(), O_WRONLY | O_NOCTTY);
        ASSERT_GE(fd, 0) << "open " << link.toStdString() << ": " << std::strerror(errno);
        ASSERT_EQ(::write(fd, writes[i].constData(), size_t(writes[i].size())), writes[i].size());
        ::close(fd);
    }

    const QStringList expected = {
        "DISPLAY BOTH",  "LAPS 12",    "RECORD SR row=1 entry=\"12\" laps=0007 time=\"00:01:05.250\"",
        "POS 3 \"123\"", "FLAG GREEN", "UNKNOWN \"\\x07?\"",
    };
    EXPECT_EQ(readLines(sign, int(expected.size()), 5000), expected);
    // Standard error is a channel of its own, so readLines() has left this message in its buffer.
    EXPECT_TRUE(QString::fromUtf8(sign.readAllStandardError()).contains(QStringLiteral("published as ") + link));

    // SIGTERM ends it cleanly and takes the link away.
    ::kill(pid_t(sign.processId()), SIGTERM);
    ASSERT_TRUE(sign.waitForFinished(5000));
    // A process that SIGTERM itself had killed would report CrashExit; NormalExit shows that the
    // sign handled the signal and returned.
    EXPECT_EQ(sign.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sign.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the COM link outlived the sign";
}

TEST(VirtualSign, RefusesToReplaceAFileOfItsPortName)
{
    const QString program = signProgram();
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << "build the tavrel-sign target first: " << program.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An ordinary empty file takes the name COM8 before the sign starts.
    QFile file(dir.filePath(QStringLiteral("COM8")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QProcess sign;
    sign.start(program, {QStringLiteral("--dump"), QStringLiteral("--port"), QStringLiteral("8"),
                         QStringLiteral("--dir"), dir.path()});
    // No signal is sent here: the sign has to give up by itself.
    ASSERT_TRUE(sign.waitForFinished(5000));
    EXPECT_EQ(sign.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(sign.readAllStandardError()).contains(QStringLiteral("not a symbolic link")));
    EXPECT_FALSE(QFileInfo(file.fileName()).isSymLink());
}
