#pragma once
#include <QColor>
#include <QLabel>

// Static text whose background, text colour and font the console sets: the colour labels of
// the console (port status, feed status, flag status, feed laps and time).
class CLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CLabel(QWidget* parent = nullptr);

    CLabel& SetText(const QByteArray& text);
    CLabel& SetBkColor(const QColor& color);
    CLabel& SetTextColor(const QColor& color);
    CLabel& SetFontBold(bool bold);
    CLabel& SetFontSize(int points);
    // Back to the system colours (window text on button face).
    CLabel& ResetColors();

    QColor BkColor() const { return m_bk; }
    QColor TextColor() const { return m_fg; }

private:
    void applyPalette();
    QColor m_bk;
    QColor m_fg;
};
