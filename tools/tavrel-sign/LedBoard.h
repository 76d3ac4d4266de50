#pragma once
#include "SignDecoder.h"

#include <QColor>
#include <QWidget>

// The board drawn as LEDs: seven-segment digits for laps, time and DQ, a dot matrix for the
// running order and for any text the segments cannot show, a lamp cluster for the flag.
// Brightness scales the intensity of every lit LED; unlit LEDs stay faintly visible, as on a
// real panel in daylight.
class LedBoard : public QWidget
{
    Q_OBJECT
public:
    explicit LedBoard(QWidget* parent = nullptr);

    void setBoard(const SignBoard& board);
    QSize sizeHint() const override { return {960, 520}; }
    QSize minimumSizeHint() const override { return {640, 360}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor lit(const QColor& full) const;
    void drawPanel(QPainter& p, const QRectF& r, const QString& caption, const QString& note = {}) const;
    // Seven-segment text fitted into r (centred) with digit cells sized for reference; a text
    // the segments cannot show falls back to the dot matrix.
    void drawSegments(QPainter& p, const QRectF& r, const QByteArray& text, const QByteArray& reference,
                      const QColor& on, bool visible, Qt::Alignment align) const;
    void drawDigit(QPainter& p, const QRectF& cell, char c, const QColor& on, const QColor& off) const;
    void drawDots(QPainter& p, const QRectF& r, const QString& text, int columns, const QColor& on,
                  Qt::Alignment align) const;
    void drawFlag(QPainter& p, const QRectF& r) const;

    SignBoard m_board;
};
