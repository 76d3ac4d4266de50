#pragma once
#include <QSlider>

// Track bar. Besides a drag of the handle (sliderReleased), it reports the end of a mouse press
// beside the handle: a click in the channel moves the handle one page, and the release of that
// click ends the operator's change just as the release of a drag does. Keys report nothing.
class CSliderCtrl : public QSlider
{
    Q_OBJECT
public:
    explicit CSliderCtrl(QWidget* parent = nullptr);

signals:
    void channelReleased();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
