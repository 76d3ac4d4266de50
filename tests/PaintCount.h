#pragma once
// Counts the paint events of the widgets it is installed on as an event filter.
#include <QEvent>
#include <QObject>

class PaintCount : public QObject
{
public:
    int m_nPaints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_nPaints;
        return QObject::eventFilter(watched, event);
    }
};
