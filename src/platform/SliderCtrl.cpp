#include "platform/SliderCtrl.h"

#include <QMouseEvent>

CSliderCtrl::CSliderCtrl(QWidget* parent) : QSlider(Qt::Vertical, parent) {}

void CSliderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // A drag of the handle ends with sliderReleased inside the base handling; the slider takes
    // a release only when it took the press that went before it.
    const bool handleDrag = isSliderDown();
    QSlider::mouseReleaseEvent(event);
    if (!handleDrag && event->isAccepted())
        emit channelReleased();
}
