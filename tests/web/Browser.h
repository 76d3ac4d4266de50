/*
 * Runs Chromium as a child process and talks to one page of it over a single web socket.
 * startBrowser() reads the socket's address from the browser's output, connects, opens a page and
 * stores its session id, so that later commands go to that page. Evaluating, waiting and taking
 * screenshots all pass through DevTools::call(), which runs the event loop until the reply with
 * its own id has come in. A QCoreApplication must therefore exist, and the socket must be used
 * from the thread it lives in. The caller ends the browser with stop(), also after a failed start.
 */
#pragma once
// Headless Chromium driven over its DevTools protocol, for the tests of the web pages (the
// virtual sign's board, the operator panel): start it with a page of a given size, evaluate in
// the page, wait for a condition, take a screenshot.

#include "ProgramProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

namespace webtest {

// Asks the process to end, waits up to 10 s, then kills it. A process that never started or has
// already ended returns at once, so callers need not know how far a start got.
inline void stop(QProcess& proc)
{
    if (proc.state() == QProcess::NotRunning)
        return;
    proc.terminate();
    if (!proc.waitForFinished(10000)) {
        proc.kill();
        proc.waitForFinished(5000);
    }
}

// A minimal DevTools client: one command at a time, answered by id; events are ignored.
class DevTools
{
public:
    bool open(const QString& url, int ms)
    {
        // A connection, a disconnection or the time limit ends this loop; which one it was does
        // not matter, since the socket's state gives the result.
        QEventLoop loop;
        QObject::connect(&m_socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(&m_socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        // Unlike the two connections above, this one is not tied to the local loop: it stays after
        // open() returns and files the replies for every later call().
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            if (o.contains(QStringLiteral("id")))
                m_replies.insert(o.value(QStringLiteral("id")).toInt(), o);
        });
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        m_socket.open(QUrl(url));
        loop.exec();
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }

    // The command's result, or an object with "error".
    QJsonObject call(const QString& method, const QJsonObject& params = {}, int ms = 30000)
    {
        // Ids count up from 1 and are not used again, so a reply that comes after its call gave up
        // cannot pass for the answer to a later one.
        const int id = ++m_next;
        QJsonObject msg{
            {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
        // Without a session id a command goes to the browser as a whole, which is what creating
        // and attaching to a page need; with one it goes to that page.
        if (!m_session.isEmpty())
            msg[QStringLiteral("sessionId")] = m_session;
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact)));
        QDeadlineTimer deadline(ms);
        // The handler set up in open() runs only while events are processed, so this loop is what
        // lets the reply in. A lost connection ends it before the deadline.
        while (!m_replies.contains(id) && !deadline.hasExpired() && m_socket.state() == QAbstractSocket::ConnectedState)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // take() gives an empty object when nothing came, so a time-out and a lost connection both
        // end in the "no answer" error; it also keeps answered ids from piling up.
        const QJsonObject reply = m_replies.take(id);
        if (reply.isEmpty())
            return {{QStringLiteral("error"), QStringLiteral("no answer to %1").arg(method)}};
        if (reply.contains(QStringLiteral("error")))
            return {{QStringLiteral("error"), reply.value(QStringLiteral("error"))}};
        return reply.value(QStringLiteral("result")).toObject();
    }

    // Evaluates an expression in the page; its value (JSON-able), or undefined on an error.
    QJsonValue eval(const QString& expression)
    {
        // returnByValue asks for the value itself instead of a reference to an object in the page.
        // A script that throws is still an answered command, so exceptionDetails is tested besides
        // "error". For an expression worth 10, call() returns {"result": {"value": 10, ...}} and
        // this method 10.
        const QJsonObject r = call(QStringLiteral("Runtime.evaluate"), {{QStringLiteral("expression"), expression},
                                                                        {QStringLiteral("returnByValue"), true}});
        if (r.contains(QStringLiteral("error")) || r.contains(QStringLiteral("exceptionDetails")))
            return QJsonValue(QJsonValue::Undefined);
        return r.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
    }

    // Polls about every 50 ms. Only a JSON true counts: toBool() is false for numbers, strings,
    // null and undefined, so the expression must yield a boolean, and one that throws while the
    // page is still loading just means "not yet".
    bool waitFor(const QString& expression, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (eval(expression).toBool())
                return true;
            QThread::msleep(50);
            QCoreApplication::processEvents();
        }
        return false;
    }

    void setSession(const QString& session) { m_session = session; }

private:
    QWebSocket m_socket;
    QHash<int, QJsonObject> m_replies;
    QString m_session;
    int m_next = 0;
};

// tools is declared after process and so destroyed before it: the socket goes before QProcess ends
// a browser still running.
struct Browser
{
    QProcess process;
    DevTools tools;
    QString problem; // why it cannot run, for the skip message
};

// Starts headless Chromium with a page of the given size attached to `tools`.
inline bool startBrowser(Browser& b, const QString& profile, int width, int height)
{
    // The variable wins over the search and is not checked here; a wrong path shows up as a failed
    // start below. The names are tried in order until one is found.
    QString program = qEnvironmentVariable("TAVREL_CHROMIUM");
    for (const char* name : {"chromium", "chromium-browser"})
        if (program.isEmpty())
            program = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (program.isEmpty()) {
        b.problem =
            QStringLiteral("no chromium on PATH (scripts/setup.sh --test installs it; TAVREL_CHROMIUM names another)");
        return false;
    }
    // --no-sandbox: the sandbox cannot start as root or in most containers.
    b.process.start(program, {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"),
                              QStringLiteral("--disable-gpu"), QStringLiteral("--disable-dev-shm-usage"),
                              QStringLiteral("--no-first-run"), QStringLiteral("--remote-debugging-port=0"),
                              QStringLiteral("--user-data-dir=") + profile, QStringLiteral("about:blank")});
    if (!b.process.waitForStarted(30000)) {
        b.problem = QStringLiteral("%1 cannot be started: %2").arg(program, b.process.errorString());
        return false;
    }
    // With debugging port 0 the browser picks a free port itself, so its address can only be
    // learnt from its output. What was read goes into the message if the line does not come.
    QString seen;
    const QString ws =
        waitForLine(b.process, QRegularExpression(QStringLiteral("DevTools listening on (ws://\\S+)")), seen, 60000);
    if (ws.isEmpty()) {
        b.problem = QStringLiteral("%1 did not start: %2").arg(program, seen.right(600).trimmed());
        return false;
    }
    if (!b.tools.open(ws, 30000)) {
        b.problem = QStringLiteral("cannot reach the browser's DevTools at %1").arg(ws);
        return false;
    }
    const QString target =
        b.tools.call(QStringLiteral("Target.createTarget"), {{QStringLiteral("url"), QStringLiteral("about:blank")}})
            .value(QStringLiteral("targetId"))
            .toString();
    const QString session = b.tools
                                .call(QStringLiteral("Target.attachToTarget"),
                                      {{QStringLiteral("targetId"), target}, {QStringLiteral("flatten"), true}})
                                .value(QStringLiteral("sessionId"))
                                .toString();
    // This covers both steps: if no page was created, target is empty, attaching to it fails, and
    // no session id comes back.
    if (session.isEmpty()) {
        b.problem = QStringLiteral("the browser opened no page");
        return false;
    }
    // Must come before the size is set, which is a command for the page and not for the browser.
    b.tools.setSession(session);
    // At scale factor 1 a 412 x 900 page gives a picture of 412 x 900 pixels. Widths below 700 are
    // shown as a mobile device, so 412 is and 700 is not.
    b.tools.call(QStringLiteral("Emulation.setDeviceMetricsOverride"), {{QStringLiteral("width"), width},
                                                                        {QStringLiteral("height"), height},
                                                                        {QStringLiteral("deviceScaleFactor"), 1},
                                                                        {QStringLiteral("mobile"), width < 700}});
    return true;
}

// An error reply has no "data", so png is empty and fails the signature test. That test comes
// before the file is opened, so a failed capture leaves an existing picture untouched.
inline bool screenshot(DevTools& tools, const QString& file)
{
    const QByteArray png = QByteArray::fromBase64(
        tools.call(QStringLiteral("Page.captureScreenshot"), {{QStringLiteral("format"), QStringLiteral("png")}})
            .value(QStringLiteral("data"))
            .toString()
            .toLatin1());
    QFile f(file);
    return png.startsWith("\x89PNG") && f.open(QIODevice::WriteOnly) && f.write(png) == png.size();
}

} // namespace webtest
