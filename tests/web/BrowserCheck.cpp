// The live web page in a real headless browser (Chromium, driven over its DevTools protocol):
// the page renders the board readably on a phone-sized screen, and a command written to the
// virtual sign's port shows on the open page without a reload.
//
//   test_web_browser SIGN_PROGRAM [--screenshot FILE]
//       starts SIGN_PROGRAM --http on a free loopback port and checks the page against it
//   test_web_browser --url URL --screenshot FILE [--viewport WxH] [--wait S]
//       photographs a running page once it shows laps, a flag and a position (the pictures in
//       docs/, taken while scripts/run.sh follows a simulated race)
//
// Exit status: 0 passed, 1 failed, 77 no browser can run here (the test is skipped).

#include "Browser.h"
#include "ProgramProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

using webtest::Browser;
using webtest::DevTools;
using webtest::screenshot;
using webtest::startBrowser;
using webtest::stop;

constexpr int kSkip = 77;
int failures = 0;

void check(bool ok, const QString& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", qPrintable(what));
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

bool writeTo(const QString& link, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(link).constData(), O_WRONLY | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}

QString text(const char* id)
{
    return QStringLiteral("document.getElementById('%1').textContent").arg(QLatin1String(id));
}

int checkPage(const QString& signProgram, const QString& shot)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QProcess sign;
    // The page dims after --stale-after seconds without a command (5 minutes by default, longer
    // than a lap with nothing new for the sign); 8 s here, time enough for the checks before.
    sign.start(signProgram, {QStringLiteral("--dump"), QStringLiteral("--port"), QStringLiteral("44"),
                             QStringLiteral("--dir"), dir.path(), QStringLiteral("--http"), QStringLiteral("0"),
                             QStringLiteral("--stale-after"), QStringLiteral("8")});
    QString seen;
    const QString port = waitForLine(
        sign, QRegularExpression(QStringLiteral("live board page at (http://127\\.0\\.0\\.1:\\d+/)\n")), seen, 30000);
    if (port.isEmpty()) {
        std::printf("FAIL the sign did not start its page: %s\n", qPrintable(seen));
        return 1;
    }
    const QString url = port;

    Browser b;
    if (!startBrowser(b, dir.filePath(QStringLiteral("profile")), 412, 900)) {
        std::printf("SKIP no browser can run here: %s\n", qPrintable(b.problem));
        stop(b.process);
        stop(sign);
        return kSkip;
    }
    DevTools& t = b.tools;
    t.call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}});
    check(t.waitFor(
              QStringLiteral("document.body && document.body.dataset.updates >= 1 && %1 === 'live'").arg(text("conn")),
              30000),
          QStringLiteral("the page loads and its stream goes live"));
    check(t.eval(QStringLiteral("document.querySelectorAll('#rows li').length")).toInt() == 10,
          QStringLiteral("ten position rows"));
    check(t.eval(text("flag")).toString() == QStringLiteral("NO FLAG"), QStringLiteral("no flag before any command"));
    // Readable on a phone: nothing wider than the screen, and the laps in large digits.
    check(t.eval(QStringLiteral("document.documentElement.scrollWidth <= window.innerWidth")).toBool(),
          QStringLiteral("no sideways scrolling on a 412 px wide screen"));
    t.eval(QStringLiteral("window.loadMarker = 'first load'"));

    check(writeTo(dir.filePath(QStringLiteral("COM44")),
                  "#D,BOTH\r#L,12\r#T,00:01:05.250\r#P,1,7\r#P,2,123\r#P,3,45\r#S,GREEN\rd45\r#B,8\r"),
          QStringLiteral("commands written to COM44"));
    check(
        t.waitFor(
            QStringLiteral("%1 === '12' && %2 === 'GREEN' && %3 === '45'").arg(text("laps"), text("flag"), text("dq")),
            30000),
        QStringLiteral("laps, flag and DQ show on the open page"));
    check(t.eval(QStringLiteral("window.loadMarker")).toString() == QStringLiteral("first load"),
          QStringLiteral("the page was updated in place, not reloaded"));
    check(t.eval(text("time")).toString() == QStringLiteral("00:01:05.250"), QStringLiteral("the running time shows"));
    check(t.eval(QStringLiteral("Array.from(document.querySelectorAll('#rows li .led')).slice(0, 3).map(e => "
                                "e.textContent).join(',')"))
                  .toString() == QStringLiteral("7,123,45"),
          QStringLiteral("positions 1 to 3 show their entries"));
    check(t.eval(QStringLiteral("getComputedStyle(document.getElementById('flag')).backgroundColor")).toString() ==
              QStringLiteral("rgb(31, 191, 74)"),
          QStringLiteral("the green flag is green"));
    check(
        t.eval(QStringLiteral("parseFloat(getComputedStyle(document.getElementById('laps')).fontSize) >= 40")).toBool(),
        QStringLiteral("the laps are in large digits"));
    check(t.eval(text("brightness")).toString() == QStringLiteral("8 / 10") &&
              t.eval(text("mode")).toString() == QStringLiteral("BOTH"),
          QStringLiteral("brightness and display mode show"));

    check(writeTo(dir.filePath(QStringLiteral("COM44")), "#D,TIME\r#S,RED\r"),
          QStringLiteral("a second burst written"));
    check(t.waitFor(QStringLiteral("%1 === 'RED' && %2 === ''").arg(text("flag"), text("laps")), 30000),
          QStringLiteral("the red flag shows and DISPLAY TIME blanks the laps"));

    if (!shot.isEmpty())
        check(screenshot(t, shot), QStringLiteral("screenshot saved to %1").arg(shot));

    // A sign without a command for the period it was given: its board is drawn grey and faint,
    // with the time of its last command; the next command brings it back in full colour. Until
    // then the board is live.
    const QString stale = QStringLiteral("document.body.classList.contains('stale')");
    check(!t.eval(stale).toBool(), QStringLiteral("a sign that had a command a moment ago is live"));
    check(t.waitFor(QStringLiteral("%1 && /^no data since \\d\\d:\\d\\d:\\d\\d$/.test(%2) && "
                                   "getComputedStyle(document.getElementById('board')).filter.includes('grayscale')")
                        .arg(stale, text("stale")),
                    30000),
          QStringLiteral("a sign gone quiet shows dimmed, with the time of its last command"));
    check(writeTo(dir.filePath(QStringLiteral("COM44")), "#D,BOTH\r#L,13\r"), QStringLiteral("a third burst written"));
    check(t.waitFor(QStringLiteral("!%1 && %2 === '13' && "
                                   "!getComputedStyle(document.getElementById('board')).filter.includes('grayscale')")
                        .arg(stale, text("laps")),
                    30000),
          QStringLiteral("a command brings the board back in full colour"));
    stop(b.process);
    stop(sign);
    std::printf("%s\n", failures ? "the web page check FAILED" : "the web page check passed");
    return failures ? 1 : 0;
}

int photograph(const QString& url, const QString& shot, int width, int height, int waitSeconds)
{
    QTemporaryDir dir;
    Browser b;
    if (!dir.isValid() || !startBrowser(b, dir.filePath(QStringLiteral("profile")), width, height)) {
        std::printf("SKIP no browser can run here: %s\n", qPrintable(b.problem));
        stop(b.process);
        return kSkip;
    }
    b.tools.call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}});
    const bool full =
        b.tools.waitFor(QStringLiteral("document.body && %1 !== '' && %2 !== 'NO FLAG' && "
                                       "document.querySelector('#rows li .led').textContent.trim() !== ''")
                            .arg(text("laps"), text("flag")),
                        waitSeconds * 1000);
    check(full, QStringLiteral("the page shows laps, a flag and a position"));
    if (full)
        check(screenshot(b.tools, shot), QStringLiteral("screenshot saved to %1").arg(shot));
    stop(b.process);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::signal(SIGPIPE, SIG_IGN);
    QStringList args = app.arguments().mid(1);
    QString shot;
    QString url;
    int width = 412;
    int height = 900;
    int wait = 120;
    QString sign;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--screenshot")) {
            shot = next;
            ++i;
        } else if (a == QLatin1String("--url")) {
            url = next;
            ++i;
        } else if (a == QLatin1String("--wait")) {
            wait = next.toInt();
            ++i;
        } else if (a == QLatin1String("--viewport")) {
            const QStringList wh = next.split(QLatin1Char('x'));
            width = wh.value(0).toInt();
            height = wh.value(1).toInt();
            ++i;
        } else {
            sign = a;
        }
    }
    if (!url.isEmpty() && !shot.isEmpty() && width > 0 && height > 0)
        return photograph(url, shot, width, height, wait);
    if (sign.isEmpty() || !url.isEmpty()) {
        std::fprintf(stderr,
                     "usage: test_web_browser SIGN_PROGRAM [--screenshot FILE]\n"
                     "       test_web_browser --url URL --screenshot FILE [--viewport WxH] [--wait S]\n");
        return 2;
    }
    return checkPage(sign, shot);
}
