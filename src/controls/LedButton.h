#pragma once
#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <vector>

class PaintPacer;

// Status lamp: shows one icon per state and, with a fall-back timer, returns to its rest state
// by itself one period after it last left it, so a single switch to state 1 is a flash.
// Clicking a lamp does nothing.
class CLedButton : public QWidget
{
    Q_OBJECT
public:
    struct LedData
    {
        QColor crText;
        QColor crBackground;
        QIcon hIcon;
        int nIconWidth = 0;
        int nIconHeight = 0;
    };

    explicit CLedButton(QWidget* parent = nullptr);
    ~CLedButton() override;

    void SetLedIcons(int iconState0, int iconState1);
    void SetLedState(unsigned state);
    // As SetLedState, but a lamp in that state already starts its fall-back period over (without
    // a repaint): a lamp lit by each of a stream of events goes out one period after the last.
    void HoldLedState(unsigned state);
    unsigned GetLedState() const { return m_nState; }
    void SetFallbackTimer(int timerId, unsigned periodMs, unsigned restState);

    // Text right of the icon.
    void SetText(const QString& text);
    // From now on a change of state or text repaints at the end of the pacer's frame.
    void SetPaintPacer(PaintPacer* pacer);

    unsigned FallbackPeriod() const { return m_nFallbackPeriod; }
    bool IsFallbackRunning() const { return m_nRunningTimer != 0; }
    // Number of times the lamp was repainted by a state change (tests look at it).
    int RepaintCount() const { return m_nRepaints; }
    // Delivers one tick of the lamp's own timer, as the timer itself would.
    void DeliverTimer(int timerId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    virtual void DrawBackground(class QPainter& painter, const QRect& rect);

private:
    void stopRunningTimer();
    void resetColors();
    void holdPaint();

    std::vector<LedData> m_arrLedData;
    unsigned m_nStateCount = 2;
    unsigned m_nState = 0;
    int m_nFallbackTimer = 0;
    unsigned m_nFallbackPeriod = 150;
    unsigned m_nFallbackState = 0;
    int m_nRunningTimer = 0; // the lamp's timer id while it runs
    int m_nQtTimer = 0;      // Qt's id of the running timer
    int m_nRepaints = 0;
    QString m_text;
    QPointer<PaintPacer> m_pacer;
};
