/*
 * Stacks the LED board, a short command log, a notice line and a status line in one window.
 * showCommands() is the way in for decoded data: it appends the commands' text to the log and
 * passes the resulting board state on to the LEDs and the status line. setNotice() works apart
 * from that and touches only its own label.
 */
#include "SignWindow.h"

#include "LedBoard.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

SignWindow::SignWindow(const QString& title, const QString& status, QWidget* parent)
    : QWidget(parent), m_board(new LedBoard(this)), m_log(new QPlainTextEdit(this)), m_status(new QLabel(this)),
      m_notice(new QLabel(this)), m_portText(status)
{
    setWindowTitle(title);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(18, 18, 18));
    pal.setColor(QPalette::WindowText, QColor(190, 190, 190));
    pal.setColor(QPalette::Base, QColor(10, 10, 10));
    pal.setColor(QPalette::Text, QColor(200, 200, 200));
    setPalette(pal);
    setAutoFillBackground(true);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(9);
    m_log->setReadOnly(true);
    m_log->setFont(mono);
    // The oldest lines are discarded beyond 500, so a long run does not grow the log without
    // limit.
    m_log->setMaximumBlockCount(500);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setFrameShape(QFrame::NoFrame);
    m_log->setFocusPolicy(Qt::NoFocus);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // it follows the newest line
    m_log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int lineH = QFontMetrics(mono).lineSpacing();
    m_log->setFixedHeight(lineH * 6 + 8);
    m_log->setPlaceholderText(QStringLiteral("Decoded commands appear here."));

    m_status->setFont(mono);
    m_status->setContentsMargins(6, 2, 6, 4);
    m_notice->setFont(mono);
    m_notice->setContentsMargins(6, 2, 6, 2);
    m_notice->setAutoFillBackground(true);
    m_notice->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_board, 1);
    layout->addWidget(m_log);
    layout->addWidget(m_notice);
    layout->addWidget(m_status);

    // Filled in before resize(), whose height uses the status label's size hint. The notice is
    // hidden and not counted there; when it appears, its height comes out of the stretching board.
    updateStatus(SignBoard());
    resize(960, 520 + m_log->height() + m_status->sizeHint().height());
}

void SignWindow::showCommands(const QList<SignCommand>& commands, const SignBoard& board)
{
    for (const SignCommand& c : commands)
        m_log->appendPlainText(c.text);
    // The board is the state after the whole batch, so the LEDs do not step through the commands
    // one by one.
    m_board->setBoard(board);
    updateStatus(board);
}

void SignWindow::updateStatus(const SignBoard& board)
{
    m_status->setText(QStringLiteral("%1   ·   display %2   ·   brightness %3/10")
                          .arg(m_portText, SignBoard::displayName(board.display))
                          .arg(board.brightness));
}

void SignWindow::setNotice(const QString& text, bool alarm)
{
    QPalette pal = m_notice->palette();
    // Both colours are set on each call, so a calm notice also clears an earlier alarm's red. The
    // background shows only because the constructor turned on auto-fill for this label.
    pal.setColor(QPalette::Window, alarm ? QColor(160, 0, 0) : QColor(18, 18, 18));
    pal.setColor(QPalette::WindowText, alarm ? QColor(255, 255, 255) : QColor(190, 190, 190));
    m_notice->setPalette(pal);
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}
