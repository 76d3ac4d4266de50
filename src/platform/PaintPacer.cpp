/*
 * Turns a widget's updates off at its first change in a frame and back on when the single-shot
 * timer fires.
 */
#include "platform/PaintPacer.h"

#include <QWidget>
#include <algorithm>

PaintPacer::PaintPacer(int frameMs, QObject* parent) : QObject(parent)
{
    m_frame.setSingleShot(true);
    m_frame.setInterval(frameMs);
    connect(&m_frame, &QTimer::timeout, this, &PaintPacer::flush);
}

// Without this, widgets still held would stay with updates off.
PaintPacer::~PaintPacer() { flush(); }

bool PaintPacer::holding(const QWidget* widget) const
{
    return std::any_of(m_held.begin(), m_held.end(), [widget](const QPointer<QWidget>& w) { return w == widget; });
}

void PaintPacer::hold(QWidget* widget)
{
    if (!widget || holding(widget) || !widget->updatesEnabled())
        return;
    // Updates off, a widget drops what it asks for; turned on again, it repaints whole.
    widget->setUpdatesEnabled(false);
    m_held.emplace_back(widget);
    // A running frame is not restarted, so steady changes cannot put off its end.
    if (!m_frame.isActive())
        m_frame.start();
}

void PaintPacer::flush()
{
    m_frame.stop();
    // The guarded pointers turn null for widgets deleted while held.
    const std::vector<QPointer<QWidget>> held = std::move(m_held);
    m_held.clear();
    for (const QPointer<QWidget>& w : held)
        if (w)
            w->setUpdatesEnabled(true);
}
