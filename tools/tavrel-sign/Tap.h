#pragma once
#include "CommandLog.h"
#include "Forwarder.h"
#include "SignDecoder.h"

#include <QCommandLineOption>
#include <QObject>
#include <QStringList>

#include <memory>

class QCommandLineParser;

// --forward and --log: the virtual sign standing between the console and the real sign, passing
// every byte on and keeping a record of every command. Both are off unless asked for; then the
// virtual sign is exactly what it is without them.
struct TapOptions
{
    QCommandLineOption forwardOpt{
        QStringLiteral("forward"),
        QStringLiteral("Pass every byte the console writes on to the serial DEVICE, unchanged "
                       "and in order, at RATE bps (1200, 4800, 9600, 19200, 57600 or 115200; "
                       "default 9600), 8N1, no flow control."),
        QStringLiteral("DEVICE[:RATE]")};
    QCommandLineOption logOpt{QStringLiteral("log"),
                              QStringLiteral("Append one time-stamped line per decoded command and per forwarding "
                                             "event to FILE."),
                              QStringLiteral("FILE")};
    QString device;
    int rate = Forwarder::kDefaultRate;
    QString logFile;

    void addTo(QCommandLineParser& parser) const;
    // False with a message for wrong values.
    bool read(const QCommandLineParser& parser, QString& error);
    bool any() const { return !device.isEmpty() || !logFile.isEmpty(); }

    static const char kHelp[];
};

class Tap : public QObject
{
    Q_OBJECT
public:
    explicit Tap(const TapOptions& options, QObject* parent = nullptr);
    ~Tap() override;

    // Opens the log (false with error set when it cannot: the program should not run without
    // the record it was asked to keep). Called before the port's link is published, so that a
    // log that cannot be used leaves no link behind.
    bool openLog(const QString& portName, QString& error);
    // Starts forwarding (false with error set for a device that cannot be the target).
    // ownDevice is the virtual sign's own pseudo-terminal: forwarding to it would feed every
    // byte back in, without end. Called once the link is published, so that a DEVICE naming the
    // link is found to be that pseudo-terminal.
    bool startForwarding(const QString& portName, const QString& ownDevice, QString& error);

    // The console's bytes, as they are read from its port: forwarded before they are decoded.
    void bytes(const QByteArray& bytes);
    // What the decoder made of them.
    void commands(const QList<SignCommand>& commands);

    // Lines for the board: the forwarding's state and a failing log; alarm when one is wrong.
    QStringList notices() const;
    bool alarm() const;

signals:
    void noticesChanged();

private:
    void note(const QString& text);
    void logged(bool ok);

    TapOptions m_options;
    std::unique_ptr<Forwarder> m_forwarder;
    std::unique_ptr<CommandLog> m_log;
    bool m_logFailing = false;
};
