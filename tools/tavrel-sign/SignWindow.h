#pragma once
#include "SignDecoder.h"

#include <QWidget>

class LedBoard;
class QLabel;
class QPlainTextEdit;

// The virtual sign's window: the LED board, below it the last decoded commands and a status
// line naming the port.
class SignWindow : public QWidget
{
    Q_OBJECT
public:
    SignWindow(const QString& title, const QString& status, QWidget* parent = nullptr);

    void showCommands(const QList<SignCommand>& commands, const SignBoard& board);
    // A line above the status line, kept until replaced (the tap's forwarding and log state);
    // red when alarm. Empty hides it.
    void setNotice(const QString& text, bool alarm);

private:
    void updateStatus(const SignBoard& board);

    LedBoard* m_board;
    QPlainTextEdit* m_log;
    QLabel* m_status;
    QLabel* m_notice;
    QString m_portText;
};
