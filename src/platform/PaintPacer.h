#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <vector>

class QWidget;

// Holds the repaints of displays that may change many times a second (a busy feed's labels and
// lamps) to one a frame. A display is held just before a change that repaints it: it takes its
// new state at once, so whatever reads it reads the new text or state, but the repaints it asks
// for wait until the frame ends, when each held display repaints once. The first hold after a
// frame ended opens the next frame. The thread that changed the display goes back to waiting
// without a paint, and a burst of changes costs one paint a frame. Paints the window system
// asks for (the window uncovered, a picture taken with grab) are not held.
class PaintPacer : public QObject
{
public:
    explicit PaintPacer(int frameMs, QObject* parent = nullptr);
    ~PaintPacer() override;
    PaintPacer(const PaintPacer&) = delete;
    PaintPacer& operator=(const PaintPacer&) = delete;

    // Before a change that repaints the widget: its repaints wait for the end of the frame.
    // A widget whose updates someone else turned off is left alone.
    void hold(QWidget* widget);
    // Ends the frame now: every held widget repaints.
    void flush();
    bool holding(const QWidget* widget) const;

private:
    QTimer m_frame;
    std::vector<QPointer<QWidget>> m_held;
};
