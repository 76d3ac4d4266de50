/*
 * Keeps a status label's two colours in members, copies them into the widget's palette, and works
 * out the drawn font size afresh at each paint. Text and colour changes go through the pacer, when
 * one is set, before they touch the widget. The setters return the label so that calls can be
 * chained.
 */
#include "platform/Label.h"
#include "platform/PaintPacer.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QStyle>

namespace {
// The console's status texts shrink no further than the text of the controls around them.
constexpr qreal kSmallestPointSize = 8.0;
} // namespace

CLabel::CLabel(QWidget* parent) : QLabel(parent)
{
    setAutoFillBackground(true);
    ResetColors();
}

CLabel& CLabel::SetText(const QByteArray& text)
{
    const QString s = QString::fromLatin1(text);
    if (s != this->text()) {
        // The hold comes first because it turns updates off; after setText the repaint would
        // already have been asked for.
        holdPaint();
        setText(s);
    }
    return *this;
}

// Setting the colour a label already has changes nothing: the feed sets the same colours on
// every record, and a palette change costs a style pass.
CLabel& CLabel::SetBkColor(const QColor& color)
{
    if (color != m_bk) {
        m_bk = color;
        applyPalette();
    }
    return *this;
}

CLabel& CLabel::SetTextColor(const QColor& color)
{
    if (color != m_fg) {
        m_fg = color;
        applyPalette();
    }
    return *this;
}

CLabel& CLabel::ResetColors()
{
    // Read from the application, since the label's own palette already carries the colours set
    // here.
    const QPalette pal = QApplication::palette();
    m_bk = pal.color(QPalette::Button);
    m_fg = pal.color(QPalette::WindowText);
    applyPalette();
    return *this;
}

CLabel& CLabel::SetFontBold(bool bold)
{
    QFont f = font();
    f.setBold(bold);
    setFont(f);
    return *this;
}

CLabel& CLabel::SetFontSize(int points)
{
    QFont f = font();
    f.setPointSize(points);
    setFont(f);
    return *this;
}

void CLabel::SetPaintPacer(PaintPacer* pacer) { m_pacer = pacer; }

void CLabel::holdPaint()
{
    if (m_pacer)
        m_pacer->hold(this);
}

void CLabel::applyPalette()
{
    holdPaint();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_bk);
    pal.setColor(QPalette::WindowText, m_fg);
    setPalette(pal);
    update();
}

// Steps down by half a point until the text fits or the floor is reached: from 9 points it tries
// 8.5, then 8, and stops there even if the text is still too wide. A font already below 8 points
// is its own floor and never shrinks. A font sized in pixels reports -1 points and comes back
// unchanged.
QFont CLabel::DrawnFont() const
{
    QFont f = font();
    const QString s = text();
    const int room = contentsRect().width() - 2 * margin();
    if (s.isEmpty() || room <= 0 || f.pointSizeF() <= 0)
        return f;
    const qreal smallest = qMin(f.pointSizeF(), kSmallestPointSize);
    for (qreal size = f.pointSizeF(); QFontMetrics(f).horizontalAdvance(s) > room && size - 0.5 >= smallest;) {
        size -= 0.5;
        f.setPointSizeF(size);
    }
    return f;
}

void CLabel::paintEvent(QPaintEvent* event)
{
    const QFont drawn = DrawnFont();
    // The smaller font goes to the painter only, so font() keeps the full size and a shorter text
    // grows back.
    if (drawn == font()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    drawFrame(&p);
    p.setFont(drawn);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    style()->drawItemText(&p, r, flags, palette(), isEnabled(), text(), foregroundRole());
}
