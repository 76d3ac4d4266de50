#pragma once
#include "FeedSource.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

// A timing server for one client at a time. Each client gets the session from its beginning;
// while one is connected, others wait in the listen backlog until it goes.
class CFeedServer : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QHostAddress bind = QHostAddress(QHostAddress::LocalHost);
        quint16 port = 50000;
        double speed = 1.0; // steps per second
        bool fast = false;  // no pacing at all
        bool loop = false;  // start the session again at its end
        bool once = false;  // end the program when the first client goes
        bool verbose = false;
        std::function<std::unique_ptr<CFeedSource>()> makeSource;
    };

    explicit CFeedServer(Options options);
    bool Listen();
    quint16 Port() const { return m_server.serverPort(); }
    QString ErrorText() const { return m_server.errorString(); }

private:
    void OnNewConnection();
    void OnStep();
    void OnDisconnected();
    void Report();
    void EndOfSession();

    Options m_options;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    std::unique_ptr<CFeedSource> m_source;
    QTimer m_stepTimer;
    QTimer m_reportTimer;
    qint64 m_nLinesSent = 0;
};
