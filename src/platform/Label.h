#pragma once
#include <QColor>
#include <QLabel>
#include <QPointer>

class PaintPacer;

// The colours of the console's status labels.
inline constexpr QColor kStatusRed{255, 0, 0};           // closed, failed, lost; the flag override
inline constexpr QColor kStatusGreen{0, 255, 0};         // open, connected
inline constexpr QColor kStatusYellow{255, 255, 0};      // connecting
inline constexpr QColor kStatusOrange{255, 128, 0};      // reconnecting by itself after a lost feed
inline constexpr QColor kStatusLightText{255, 255, 255}; // text on kStatusRed
inline constexpr QColor kStatusDarkText{0, 0, 0};        // text on the button face

// Static text whose background, text colour and font the console sets: the colour labels of
// the console (port status, feed status, flag status, feed laps and time). A status is read at
// a glance, so a text too long for one line is drawn in a smaller size of the label's font, down
// to the size of the dialog font, before it wraps.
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
    // The font the text is drawn in: font(), made smaller as far as needed to fit on one line.
    QFont DrawnFont() const;
    // From now on a change of text or colours repaints at the end of the pacer's frame.
    void SetPaintPacer(PaintPacer* pacer);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyPalette();
    void holdPaint();
    QColor m_bk;
    QColor m_fg;
    QPointer<PaintPacer> m_pacer;
};
