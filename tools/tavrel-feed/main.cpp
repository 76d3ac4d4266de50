// tavrel-feed: a timing server on loopback for the console's incoming data feed. It replays a
// recorded session (each record sent with CR LF, one second per "$F" heartbeat) or makes up a
// race of its own.
#include "FeedServer.h"
#include "ToolHelp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <random>

namespace {

// The returned 2 is the exit status main passes on, so a check can end the program in one
// statement.
int fail(const QString& text)
{
    std::fprintf(stderr, "tavrel-feed: %s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrel-feed"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves RMonitor-style timing records to one TCP client at a time.\n"
                       "Replays FILE (LF or CR LF endings; each record is sent with CR LF, paced one second per "
                       "\"$F\" heartbeat), or with --simulate makes up a race."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOpt(
        QStringLiteral("port"),
        QStringLiteral("TCP port (default 50000; 0 picks a free port and prints it on stdout)."), QStringLiteral("N"),
        QStringLiteral("50000"));
    const QCommandLineOption bindOpt(QStringLiteral("bind"),
                                     QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                     QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption speedOpt(QStringLiteral("speed"), QStringLiteral("Play N times faster than real time."),
                                      QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption fastOpt(QStringLiteral("fast"),
                                     QStringLiteral("No pacing: send as fast as the client takes it."));
    const QCommandLineOption loopOpt(QStringLiteral("loop"), QStringLiteral("Start again at the end of the session."));
    const QCommandLineOption onceOpt(
        QStringLiteral("once"),
        QStringLiteral("Serve one client, close its connection at the end of the session and exit."));
    const QCommandLineOption simOpt(QStringLiteral("simulate"),
                                    QStringLiteral("Make up a race instead of replaying a file."));
    const QCommandLineOption lapsOpt(QStringLiteral("laps"), QStringLiteral("Race length for --simulate (default 10)."),
                                     QStringLiteral("N"), QStringLiteral("10"));
    // No default value: whether the option was given decides between its number and a random one.
    const QCommandLineOption seedOpt(QStringLiteral("seed"),
                                     QStringLiteral("Random seed for --simulate (default: a new one, printed)."),
                                     QStringLiteral("N"));
    const QCommandLineOption verboseOpt(QStringLiteral("verbose"), QStringLiteral("Print every record sent."));
    parser.addOptions({portOpt, bindOpt, speedOpt, fastOpt, loopOpt, onceOpt, simOpt, lapsOpt, seedOpt, verboseOpt});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Recorded session to replay."));
    // parse() only reports a failure, where process() would end the program itself; that leaves
    // the message's prefix and status 2 to this code.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "tavrel-feed: %s\ntavrel-feed: see tavrel-feed --help\n", qPrintable(parser.errorText()));
        return 2;
    }
    // Asked before the options are checked, so --help works without a FILE.
    if (HandleHelpAndVersion(
            parser, "tavrel-feed",
            QStringLiteral("\nA simulated race runs --laps laps of 90 to 100 s each: some 16 minutes for 10 laps\n"
                           "at --speed 1, 4 minutes at --speed 4. When the last car is home the connection\n"
                           "stays open and quiet, as a timing server's does after a session; each new\n"
                           "connection gets a new race (in the console: clear and tick \"Use Data Feed\").\n"
                           "A replay starts again for each new connection too, or at its end with --loop.\n"
                           "\nExit status: 2 for wrong options or a port that cannot be had.\n")))
        return 0;

    CFeedServer::Options options;
    bool ok = false;
    // Text that is no unsigned number clears ok. The range is checked before the cast below, which
    // would turn 65536 into port 0.
    const uint port = parser.value(portOpt).toUInt(&ok);
    if (!ok || port > 65535)
        return fail(QStringLiteral("bad port: %1").arg(parser.value(portOpt)));
    options.port = quint16(port);
    // setAddress stores the address as it parses it; the protocol test then turns away one that is
    // valid but IPv6.
    if (!options.bind.setAddress(parser.value(bindOpt)) || options.bind.protocol() != QAbstractSocket::IPv4Protocol)
        return fail(QStringLiteral("bad bind address (dotted IPv4 expected): %1").arg(parser.value(bindOpt)));
    if (!options.bind.isLoopback())
        std::fprintf(stderr, "tavrel-feed: note: listening beyond this machine on %s\n",
                     qPrintable(options.bind.toString()));
    options.speed = parser.value(speedOpt).toDouble(&ok);
    // OnStep divides by the speed, so zero cannot be let through; 0.5 is accepted and gives two
    // seconds a step.
    if (!ok || options.speed <= 0)
        return fail(QStringLiteral("bad speed: %1").arg(parser.value(speedOpt)));
    options.fast = parser.isSet(fastOpt);
    options.loop = parser.isSet(loopOpt);
    options.once = parser.isSet(onceOpt);
    options.verbose = parser.isSet(verboseOpt);

    const QStringList files = parser.positionalArguments();
    if (parser.isSet(simOpt)) {
        if (!files.isEmpty())
            return fail(QStringLiteral("give either FILE or --simulate, not both"));
        const int laps = parser.value(lapsOpt).toInt(&ok);
        if (!ok || laps < 1)
            return fail(QStringLiteral("bad lap count: %1").arg(parser.value(lapsOpt)));
        unsigned seed = std::random_device{}();
        if (parser.isSet(seedOpt)) {
            seed = parser.value(seedOpt).toUInt(&ok);
            if (!ok)
                return fail(QStringLiteral("bad seed: %1").arg(parser.value(seedOpt)));
        }
        // The seed is shown even when it was drawn at random, so that the same race can be had
        // again with --seed.
        std::fprintf(stderr, "tavrel-feed: simulating a %d-lap race, seed %u\n", laps, seed);
        // Both numbers are captured by value, so each call builds a simulator from the same seed:
        // a reconnecting client, or the next round of --loop, gets the same lap times again, under
        // the clock and date of the moment.
        options.makeSource = [laps, seed] { return std::make_unique<CRaceSimulator>(laps, seed); };
    } else {
        if (files.size() != 1)
            return fail(QStringLiteral("give one FILE to replay, or --simulate (see --help)"));
        QFile file(files.front());
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(files.front(), file.errorString()));
        // The file is read and split once, before listening, so later changes to it do not reach
        // clients. An empty file is accepted and gives zero records.
        const QByteArrayList records = CCaptureReplay::SplitRecords(file.readAll());
        std::fprintf(stderr, "tavrel-feed: %lld records in %s\n", (long long)records.size(), qPrintable(files.front()));
        // QByteArrayList is implicitly shared, so handing the list to each new replay does not
        // copy the records themselves. Each replay keeps its own position and starts at the first
        // record.
        options.makeSource = [records] { return std::make_unique<CCaptureReplay>(records); };
    }

    // The server gets its own copy of the options; this one is read again below for the messages
    // and the port test.
    CFeedServer server(options);
    if (!server.Listen())
        return fail(QStringLiteral("cannot listen on %1:%2: %3")
                        .arg(options.bind.toString())
                        .arg(options.port)
                        .arg(server.ErrorText()));
    // Tested on the requested port, as server.Port() now holds the one the system chose. Only the
    // bare number goes to stdout here, while messages go to stderr, so a script can read it. The
    // flush matters because stdout to a pipe is buffered and exec() may not return for a long
    // time.
    if (options.port == 0) {
        std::printf("%u\n", unsigned(server.Port()));
        std::fflush(stdout);
    }
    // Returns when OnDisconnected calls quit(), which it does with --once; otherwise the program
    // serves until it is stopped from outside.
    return app.exec();
}
