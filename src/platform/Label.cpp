#include "platform/Label.h"

#include <QApplication>
#include <QPalette>

CLabel::CLabel(QWidget* parent) : QLabel(parent)
{
    setAutoFillBackground(true);
    ResetColors();
}

CLabel& CLabel::SetText(const QByteArray& text)
{
    const QString s = QString::fromLatin1(text);
    if (s != this->text())
        setText(s);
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

void CLabel::applyPalette()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_bk);
    pal.setColor(QPalette::WindowText, m_fg);
    setPalette(pal);
    update();
}
