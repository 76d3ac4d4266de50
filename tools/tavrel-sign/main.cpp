// tavrel-sign: the virtual sign. Publishes a pseudo-terminal as "COM<n>" in a working directory,
// so that the console opens it as its sign port, decodes what the console writes and shows the
// board: in an LED-board window, as text in the terminal, or one decoded command per line.

#include "Pty.h"
#include "SignDecoder.h"
#include "SignWindow.h"
#include "Tap.h"
#include "TextBoard.h"
#include "ToolHelp.h"
#include "WebBoard.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum class Mode { Window, Text, Dump };

struct Options
{
    int port = 99;
    QString dir;
    Mode mode = Mode::Window;
    // True when --dump or --text was given. Mode::Text with this false means the fallback for a
    // missing display, which main() announces on stderr.
    bool modeChosen = false;
    int rows = SignDecoder::kDefaultRows;
    QString screenshot;
    int screenshotAfter = 800;
    QString feedFile;
    TapOptions tap;
    QString http;                                       // [ADDR:]PORT of the live web page, empty for none
    int staleAfterS = WebBoard::kDefaultQuietMs / 1000; // the page dims after this silence; 0 never
};

// A connected socket pair: onSignal writes to [1], and main() watches [0] from the event loop.
// Both stay -1 until installSignalHandlers has run.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed, so
// quitting is left to the event loop. The socket does not block: if its buffer were full the byte
// would be lost, which does no harm, as one waiting byte is enough to stop the program.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

// SIGINT, SIGTERM and SIGHUP end the event loop instead of the process, so that the link is
// removed on the way out. They are caught from the start, before anything is opened: one that
// comes before the loop runs ends it as soon as it starts. SIGPIPE is ignored: a closed stdout
// ends a dump the same clean way. SIGXFSZ is ignored too: a file-size limit reached by the log
// makes that write fail (the board says LOG FAILED) instead of killing the sign.
void installSignalHandlers()
{
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe);
    struct sigaction sa
    {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // System calls that can be restarted go on after the handler returns instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

// Reads only the environment, because the answer is needed before an application object exists: it
// helps to choose between QApplication and QCoreApplication. For example, "xcb" with neither
// display variable set gives false, "vnc" gives true, and an unset platform with WAYLAND_DISPLAY
// set gives true.
bool displayAvailable()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Prefixes are compared because a platform value can carry more after the name, as in
    // "wayland-egl" or "offscreen:" with options.
    if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal")))
        return false;
    if (platform.isEmpty() || platform.startsWith(QLatin1String("xcb")) ||
        platform.startsWith(QLatin1String("wayland")))
        return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    return true; // eglfs, linuxfb, vnc...: the platform brings its own screen
}

// The "5 minutes" below is written out by hand, while the help of --stale-after takes its number
// from WebBoard::kDefaultQuietMs. Change both together.
const char kHelpFooter[] =
    "\n"
    "Without --dump or --text it opens a window, unless there is no display (QT_QPA_PLATFORM=offscreen,\n"
    "or neither DISPLAY nor WAYLAND_DISPLAY set): then it draws the board as text and says so.\n"
    "With --http [ADDR:]PORT it also serves the board as a live web page (loopback unless ADDR is\n"
    "given; 0.0.0.0:PORT for a tablet on the track network) and prints its address on stderr;\n"
    "with --feed-file it keeps serving after the file until stopped. The page dims the board and\n"
    "says since when no data came once the sign has had no command for --stale-after seconds\n"
    "(5 minutes; a race followed from the feed can leave the sign alone for a lap or more).\n"
    "At start it prints the pseudo-terminal and the link on stderr. SIGINT, SIGTERM and SIGHUP\n"
    "remove the link and end the program with status 0. An existing symbolic link of the same\n"
    "name is replaced; a regular file or a folder of that name is left alone (status 1).\n"
    "\n"
    "Example, the console in ~/race with its sign port set to 99:\n"
    "  cd ~/race && tavrel-sign --port 99 &\n"
    "\n"
    "Exit status: 0 done, 1 the pseudo-terminal, link, file or screenshot failed, 2 wrong options.\n";

// Returns false (with a message printed) for unusable options; exitCode tells how to end.
bool parseOptions(const QStringList& args, Options& o, int& exitCode)
{
    // Works on the list it is given, since no application object exists yet. Nothing is opened or
    // created here, so a wrong option ends the program with nothing to undo.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Virtual LED sign: publishes a pseudo-terminal as COM<n> for the console's sign port and "
                       "shows what the console sends."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("COM number to publish (default 99)."),
                                     QStringLiteral("N"), QStringLiteral("99"));
    const QCommandLineOption dirOpt(QStringLiteral("dir"),
                                    QStringLiteral("Directory for the COM<n> link (default: current directory)."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption dumpOpt(QStringLiteral("dump"),
                                     QStringLiteral("Print one decoded command per line on stdout; no window."));
    const QCommandLineOption textOpt(QStringLiteral("text"),
                                     QStringLiteral("Draw the board as text in the terminal; no window."));
    const QCommandLineOption rowsOpt(QStringLiteral("rows"),
                                     QStringLiteral("Position rows of the board, 1 to 32 (default 10)."),
                                     QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption shotOpt(
        QStringLiteral("screenshot"),
        QStringLiteral("Save the window as a PNG file after --screenshot-after ms, then exit."),
        QStringLiteral("FILE"));
    const QCommandLineOption afterOpt(QStringLiteral("screenshot-after"),
                                      QStringLiteral("Delay before the screenshot in ms (default 800)."),
                                      QStringLiteral("MS"), QStringLiteral("800"));
    const QCommandLineOption feedOpt(
        QStringLiteral("feed-file"),
        QStringLiteral("Decode the bytes of FILE (- for stdin) instead of opening a pseudo-terminal."),
        QStringLiteral("FILE"));
    const QCommandLineOption httpOpt(
        QStringLiteral("http"),
        QStringLiteral("Serve the board as a live web page on [ADDR:]PORT (default address 127.0.0.1)."),
        QStringLiteral("[ADDR:]PORT"));
    const QCommandLineOption staleOpt(
        QStringLiteral("stale-after"),
        QStringLiteral("The web page dims the board after this many seconds without a command (default %1; "
                       "0 never).")
            .arg(WebBoard::kDefaultQuietMs / 1000),
        QStringLiteral("SECONDS"), QString::number(WebBoard::kDefaultQuietMs / 1000));
    parser.addOptions({portOpt, dirOpt, dumpOpt, textOpt, rowsOpt, shotOpt, afterOpt, feedOpt, httpOpt, staleOpt});
    o.tap.addTo(parser);

    // parse() reports an error and returns, where process() would end the program itself; that
    // leaves the exit status 2 to this code.
    if (!parser.parse(args)) {
        std::fprintf(stderr, "tavrel-sign: %s\n", qPrintable(parser.errorText()));
        exitCode = 2;
        return false;
    }
    // Comes before the values are checked, so "--help --port 0" prints the help rather than a
    // complaint about the port.
    if (HandleHelpAndVersion(parser, "tavrel-sign",
                             QString::fromUtf8(kHelpFooter) + QString::fromUtf8(TapOptions::kHelp))) {
        exitCode = 0;
        return false;
    }
    // Shared by the number checks below: toInt() sets it to false for text that is no number or
    // does not fit an int. Options left out go through the same checks with their default strings.
    bool ok = false;
    o.port = parser.value(portOpt).toInt(&ok);
    if (!ok || o.port < 1 || o.port > 255) {
        std::fprintf(stderr, "tavrel-sign: --port takes a COM number from 1 to 255\n");
        exitCode = 2;
        return false;
    }
    o.rows = parser.value(rowsOpt).toInt(&ok);
    if (!ok || o.rows < 1 || o.rows > 32) {
        std::fprintf(stderr, "tavrel-sign: --rows takes a number from 1 to 32\n");
        exitCode = 2;
        return false;
    }
    o.screenshotAfter = parser.value(afterOpt).toInt(&ok);
    if (!ok || o.screenshotAfter < 0) {
        std::fprintf(stderr, "tavrel-sign: --screenshot-after takes milliseconds\n");
        exitCode = 2;
        return false;
    }
    o.staleAfterS = parser.value(staleOpt).toInt(&ok);
    // The upper bound also keeps the later conversion to milliseconds within an int: 86400 s is
    // 86,400,000 ms.
    if (!ok || o.staleAfterS < 0 || o.staleAfterS > 86400) {
        std::fprintf(stderr, "tavrel-sign: --stale-after takes seconds from 0 (never) to 86400\n");
        exitCode = 2;
        return false;
    }
    QString tapError;
    if (!o.tap.read(parser, tapError)) {
        std::fprintf(stderr, "tavrel-sign: %s\n", qPrintable(tapError));
        exitCode = 2;
        return false;
    }
    if (o.tap.any() && parser.isSet(feedOpt)) {
        std::fprintf(stderr, "tavrel-sign: --forward and --log work on the console's port, not on --feed-file\n");
        exitCode = 2;
        return false;
    }
    o.dir = parser.isSet(dirOpt) ? parser.value(dirOpt) : QDir::currentPath();
    o.screenshot = parser.value(shotOpt);
    o.feedFile = parser.value(feedOpt);
    o.http = parser.value(httpOpt);
    // Tests whether the option was given, not whether it has text: an empty value has no port
    // number and is refused here. Later code can therefore take an empty o.http to mean that no
    // page was asked for. The parsed address is dropped, and main() parses the same string again.
    if (parser.isSet(httpOpt)) {
        QHostAddress address;
        quint16 port = 0;
        QString error;
        if (!WebBoard::parseListenAddress(o.http, address, port, error)) {
            std::fprintf(stderr, "tavrel-sign: %s\n", qPrintable(error));
            exitCode = 2;
            return false;
        }
    }
    if (parser.isSet(dumpOpt) && parser.isSet(textOpt)) {
        std::fprintf(stderr, "tavrel-sign: --dump and --text exclude each other\n");
        exitCode = 2;
        return false;
    }
    // Must stand before the mode is chosen, because below --dump and --text win over a screenshot.
    if (!o.screenshot.isEmpty() && (parser.isSet(dumpOpt) || parser.isSet(textOpt))) {
        std::fprintf(stderr, "tavrel-sign: --screenshot needs the window, not --dump or --text\n");
        exitCode = 2;
        return false;
    }
    // An explicit choice wins. A screenshot then forces the window even without a display, in
    // which case main() switches to the offscreen platform; only without either does the display
    // decide.
    if (parser.isSet(dumpOpt))
        o.mode = Mode::Dump;
    else if (parser.isSet(textOpt))
        o.mode = Mode::Text;
    else if (!o.screenshot.isEmpty() || displayAvailable())
        o.mode = Mode::Window;
    else
        o.mode = Mode::Text;
    o.modeChosen = parser.isSet(dumpOpt) || parser.isSet(textOpt);
    return true;
}

// The output side: whichever of the three views was chosen.
class Presenter
{
public:
    // Must be made after the application object, whose event loop drives the redraw timer. Whether
    // stdout is a terminal is settled once here, and it decides on colours, on clearing the screen
    // and on the pace of redrawing.
    Presenter(const Options& o, const QString& title, const QString& status)
        : m_mode(o.mode), m_title(title), m_tty(::isatty(STDOUT_FILENO) == 1)
    {
        if (m_mode == Mode::Window) {
            m_window = std::make_unique<SignWindow>(title, status);
        } else if (m_mode == Mode::Text) {
            // Redraw at most 20 times a second: a countdown sends ten times a second, a
            // refresh sends a burst; the terminal should not flicker through either.
            m_redraw.setSingleShot(true);
            // Into a pipe or file each drawing adds a whole board to the output, so there it is at
            // most 4 a second.
            m_redraw.setInterval(m_tty ? 50 : 250);
            QObject::connect(&m_redraw, &QTimer::timeout, [this] { drawText(); });
        }
    }

    // The window gets the board before it is shown, so that it does not appear empty first. Text
    // going to a pipe draws nothing here; its first board comes with a command, a notice or
    // finish().
    void start(const SignBoard& board)
    {
        m_board = board;
        if (m_window) {
            m_window->showCommands({}, board);
            m_window->show();
        } else if (m_mode == Mode::Text && m_tty) {
            drawText();
        }
    }

    // False when stdout is gone (a dump piped into a program that ended).
    bool show(const QList<SignCommand>& commands, const SignBoard& board)
    {
        // Kept for the text view, whose drawing happens later, from the timer. Changes that arrive
        // before it fires are drawn as one board, the latest.
        m_board = board;
        switch (m_mode) {
        case Mode::Dump:
            for (const SignCommand& c : commands) {
                const QByteArray line = c.text.toUtf8() + '\n';
                // Flushed line by line, so a program reading the pipe gets each command at once.
                // With SIGPIPE ignored, a closed pipe shows up here as a failed write or flush,
                // and the remaining commands are not printed.
                if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size()) ||
                    std::fflush(stdout) != 0)
                    return false;
            }
            break;
        case Mode::Text:
            for (const SignCommand& c : commands)
                m_last.append(c.text);
            // Keeps the newest 8 lines: 7 held and 3 new make 10, so the 2 oldest go.
            while (m_last.size() > 8)
                m_last.removeFirst();
            // A running timer is left alone. Starting it again would put the drawing off each
            // time: commands 100 ms apart would never let the 250 ms of a pipe run out.
            if (!commands.isEmpty() && !m_redraw.isActive())
                m_redraw.start();
            break;
        case Mode::Window: m_window->showCommands(commands, board); break;
        }
        return true;
    }

    // Text view: the final board, if it has changed since the last drawing or was never drawn
    // (a file fed in one go).
    void finish()
    {
        // An active timer means a change that is not drawn yet. A file fed without the event loop
        // leaves it in that state, since it can never fire there. A file without one complete
        // command starts no timer, and m_drawn catches that case.
        if (m_mode == Mode::Text && (m_redraw.isActive() || !m_drawn)) {
            m_redraw.stop();
            drawText();
        }
    }

    // The tap's lines (forwarding, log) under the title; dump lines stay commands only.
    void setNotices(const QStringList& notices, bool alarm)
    {
        // Repeated calls with the same state are expected, as main() makes two at the start with
        // --http; they must not cause another drawing.
        if (notices == m_notices && alarm == m_alarm)
            return;
        m_notices = notices;
        m_alarm = alarm;
        if (m_window)
            m_window->setNotice(notices.join(QStringLiteral("   ·   ")), alarm);
        else if (m_mode == Mode::Text && !m_redraw.isActive())
            m_redraw.start();
    }

    // Null unless the mode is Window. The screenshot code uses it unchecked, relying on
    // parseOptions to choose Window whenever a screenshot is asked for.
    SignWindow* window() const { return m_window.get(); }

private:
    void drawText()
    {
        QByteArray out;
        // Moves the cursor home and clears the screen, so the new board replaces the old one in
        // place.
        if (m_tty)
            out = "\x1b[H\x1b[2J";
        out += renderTextBoard(m_board, m_title, m_last, m_tty, m_notices, m_alarm);
        // Without clearing, the boards follow one another, and an empty line parts them.
        if (!m_tty)
            out += '\n';
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        std::fflush(stdout);
        m_drawn = true;
    }

    Mode m_mode;
    QString m_title;
    bool m_tty;
    bool m_drawn = false;
    SignBoard m_board;
    QStringList m_last;
    QStringList m_notices;
    bool m_alarm = false;
    // Single shot, and active exactly while a text drawing is due; finish() reads it as "changed
    // since the last drawing".
    QTimer m_redraw;
    std::unique_ptr<SignWindow> m_window;
};

// Reads to the end before returning, so with "-" nothing is decoded or shown until stdin is
// closed. An empty file is a success with no bytes; ok alone tells it from a failure to open.
QByteArray readFeedFile(const QString& name, bool& ok)
{
    QFile f;
    // The comma expression sets the name first and gives the result of open().
    ok = name == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                    : (f.setFileName(name), f.open(QIODevice::ReadOnly));
    return ok ? f.readAll() : QByteArray();
}

} // namespace

// Sets things up in the order of what a failure would leave behind: options, signals, the web
// port, the input, the log, and only then the link. The objects are locals, so each early return
// releases what was made so far in reverse order. From then on bytes from the pseudo-terminal or
// the file take one path, deliver(), to the tap, the decoder, the page and the presenter.
int main(int argc, char** argv)
{
    QStringList args;
    // Copied by hand because QCoreApplication::arguments() needs an application object, and which
    // kind to create depends on these options.
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    Options o;
    int exitCode = 0;
    if (!parseOptions(args, o, exitCode))
        return exitCode;
    installSignalHandlers();

    std::unique_ptr<QCoreApplication> app;
    if (o.mode == Mode::Window) {
        // Reached without a display only for a screenshot. The variable has to be set before the
        // QApplication is constructed, as that is when Qt loads its platform plugin.
        if (!displayAvailable())
            qputenv("QT_QPA_PLATFORM", "offscreen"); // a screenshot needs no screen
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        if (!o.modeChosen)
            std::fprintf(stderr, "tavrel-sign: no display; drawing the board as text\n");
        // Needs no platform plugin, so the text and dump modes run on a machine without any
        // display.
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    // The page's port first: a start that fails there leaves no link behind.
    std::unique_ptr<WebBoard> web;
    if (!o.http.isEmpty()) {
        QHostAddress address;
        quint16 port = 0;
        QString error;
        // The result can be ignored: parseOptions has already accepted this same string.
        WebBoard::parseListenAddress(o.http, address, port, error);
        WebBoard::Limits limits;
        // 300 s becomes 300000 ms; 0 stays 0, with which WebBoard never starts its quiet timer.
        limits.quietMs = o.staleAfterS * 1000;
        web = std::make_unique<WebBoard>(limits);
        if (!web->listen(address, port)) {
            std::fprintf(stderr, "tavrel-sign: cannot serve the web page on %s: %s\n", qPrintable(o.http),
                         qPrintable(web->errorString()));
            return 1;
        }
    }

    SignDecoder decoder(o.rows);
    // Stays closed when a file is fed; isOpen() is what later tells the two sources apart.
    Pty pty;
    QString title;
    QString status;
    QByteArray fileBytes;
    if (!o.feedFile.isEmpty()) {
        bool ok = false;
        fileBytes = readFeedFile(o.feedFile, ok);
        if (!ok) {
            std::fprintf(stderr, "tavrel-sign: cannot read %s\n", qPrintable(o.feedFile));
            return 1;
        }
        const QString name =
            o.feedFile == QLatin1String("-") ? QStringLiteral("stdin") : QFileInfo(o.feedFile).fileName();
        title = QStringLiteral("Tavrel Sign — %1").arg(name);
        status = QStringLiteral("fed from %1").arg(name);
    } else {
        // Only opened here. The console cannot find it under its COM name until publishLink
        // further down.
        if (!pty.open()) {
            std::fprintf(stderr, "tavrel-sign: cannot open a pseudo-terminal: %s\n", qPrintable(pty.errorString()));
            return 1;
        }
    }

    // The log before the link: a log that cannot be used ends the start without a link left
    // behind, and nothing after the link is published can hold the start up.
    const QString portName = QStringLiteral("COM%1").arg(o.port);
    Tap tap(o.tap);
    QString tapError;
    if (!tap.openLog(portName, tapError)) {
        std::fprintf(stderr, "tavrel-sign: %s\n", qPrintable(tapError));
        return 1;
    }

    if (o.feedFile.isEmpty()) {
        if (!pty.publishLink(o.dir, o.port)) {
            std::fprintf(stderr, "tavrel-sign: cannot publish COM%d: %s\n", o.port, qPrintable(pty.errorString()));
            return 1;
        }
        title = QStringLiteral("Tavrel Sign — COM%1").arg(o.port);
        // The two paths go in with one arg() call, so a "%3" in a directory name is left as it is.
        status = QStringLiteral("COM%1 → %2 (%3)").arg(o.port).arg(pty.linkPath(), pty.slavePath());
        std::fprintf(stderr, "tavrel-sign: pseudo-terminal %s published as %s\n", qPrintable(pty.slavePath()),
                     qPrintable(pty.linkPath()));
        std::fflush(stderr);
    }
    if (!tap.startForwarding(portName, pty.slavePath(), tapError)) {
        std::fprintf(stderr, "tavrel-sign: %s\n", qPrintable(tapError));
        return 1;
    }

    Presenter presenter(o, title, status);
    // Runs at the start and again on each change the tap reports. It sends the whole state each
    // time, so a notice that has gone also disappears from the views. The page has a single status
    // line, hence the notices are joined behind the link's text.
    const auto showNotices = [&] {
        presenter.setNotices(tap.notices(), tap.alarm());
        if (web) {
            const QStringList notices = tap.notices();
            web->setStatus(notices.isEmpty() ? status
                                             : status + QStringLiteral(" | ") + notices.join(QStringLiteral(" | ")));
        }
    };
    QObject::connect(&tap, &Tap::noticesChanged, app.get(), showNotices);
    // Before start(), so that the first drawing already carries the notices.
    showNotices();
    presenter.start(decoder.board());

    if (web) {
        web->setTitle(title);
        showNotices(); // the page's status line: the sign's link and the tap's notices
        // An empty command list sets the board without counting as data: the page's time of the
        // last command and its quiet timer are left alone.
        web->show({}, decoder.board());
        // Asks the listener for its port, so with "--http 0" the line shows the port the system
        // picked.
        std::fprintf(stderr, "tavrel-sign: live board page at %s\n", qPrintable(web->url().toString()));
        std::fflush(stderr);
    }

    // The byte is left unread in the socket, so a signal that came during the start still makes it
    // readable when the loop begins.
    QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, app.get(), [] { QCoreApplication::quit(); });

    // The one way in for sign data, whatever its source. A chunk may end in the middle of a
    // command: the decoder holds the rest as pending and returns only finished commands. The views
    // get the board as it stands after the whole chunk, not after each command in it.
    auto deliver = [&](const QByteArray& bytes) {
        tap.bytes(bytes);
        const QList<SignCommand> commands = decoder.feed(bytes);
        tap.commands(commands);
        if (web)
            web->show(commands, decoder.board());
        if (!presenter.show(commands, decoder.board()))
            QCoreApplication::quit();
    };

    std::unique_ptr<QSocketNotifier> ptyNotifier;
    if (pty.isOpen()) {
        ptyNotifier = std::make_unique<QSocketNotifier>(pty.masterFd(), QSocketNotifier::Read);
        QObject::connect(ptyNotifier.get(), &QSocketNotifier::activated, app.get(),
                         [&] { deliver(pty.readAvailable()); });
    } else {
        // The file is one chunk, so a window or page shows its final board, not the steps on the
        // way.
        deliver(fileBytes);
        // A command counts only once its CR has come, so a cut-off last one is reported on stderr
        // instead of being shown.
        if (!decoder.pending().isEmpty())
            std::fprintf(stderr, "tavrel-sign: %lld bytes at the end of the file have no CR; not decoded\n",
                         static_cast<long long>(decoder.pending().size()));
        // With no window or page there is nothing to wait for, so the event loop is not entered.
        // Otherwise the program keeps showing the final board until it is stopped.
        if (o.mode != Mode::Window && !web) {
            presenter.finish();
            return 0;
        }
    }

    bool shotFailed = false;
    if (!o.screenshot.isEmpty()) {
        QTimer::singleShot(o.screenshotAfter, app.get(), [&] {
            // Takes in bytes that have arrived but whose notifier has not fired yet, so the
            // picture is as recent as possible.
            if (pty.isOpen())
                deliver(pty.readAvailable());
            // Lets pending layout and paint events run before the window is grabbed.
            QCoreApplication::processEvents();
            const QPixmap shot = presenter.window()->grab();
            // The format is named, so the file is a PNG whatever its suffix.
            if (shot.save(o.screenshot, "PNG")) {
                std::fprintf(stderr, "tavrel-sign: screenshot saved to %s\n", qPrintable(o.screenshot));
            } else {
                std::fprintf(stderr, "tavrel-sign: cannot save the screenshot to %s\n", qPrintable(o.screenshot));
                // Captured by reference; it is a local of main() and outlives the event loop that
                // runs this callback.
                shotFailed = true;
            }
            QCoreApplication::quit();
        });
    }

    app->exec();
    // A redraw still waiting when the loop ended would be lost, and the last commands with it.
    presenter.finish();
    // An end by signal also comes through here and gives 0; only a failed screenshot changes the
    // status.
    return shotFailed ? 1 : 0;
}
