/*
 * Paints a two-state lamp and runs the timer that returns it to its rest state. SetLedState
 * changes the state, stops or restarts the timer and asks for a repaint; a tick comes back through
 * DeliverTimer into SetLedState with the rest state, which ends the run. SetFallbackTimer only
 * stores the settings and stops a running timer, so the period starts with a later SetLedState or
 * HoldLedState.
 */
#include "controls/LedButton.h"
#include "platform/Icons.h"
#include "platform/PaintPacer.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTimerEvent>

CLedButton::CLedButton(QWidget* parent) : QWidget(parent), m_arrLedData(2)
{
    setFocusPolicy(Qt::NoFocus);
    // paintEvent fills the whole rect before the icon and the text, so a state change repaints
    // the lamp alone and not the group box under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resetColors();
}

CLedButton::~CLedButton() { stopRunningTimer(); }

void CLedButton::resetColors()
{
    const QPalette pal = QApplication::palette();
    for (LedData& d : m_arrLedData) {
        d.crText = pal.color(QPalette::ButtonText);
        d.crBackground = pal.color(QPalette::Button);
    }
}

void CLedButton::SetLedIcons(int iconState0, int iconState1)
{
    const int ids[2] = {iconState0, iconState1};
    for (int i = 0; i < 2; ++i) {
        // Zero leaves this state's icon as it was, so one icon can be replaced alone.
        if (ids[i] == 0)
            continue;
        LedData& d = m_arrLedData[i];
        d.hIcon = LoadIconResource(ids[i]);
        d.nIconWidth = 16;
        d.nIconHeight = 16;
    }
    update();
}

void CLedButton::stopRunningTimer()
{
    if (m_nQtTimer)
        killTimer(m_nQtTimer);
    m_nQtTimer = 0;
    m_nRunningTimer = 0;
}

void CLedButton::SetFallbackTimer(int timerId, unsigned periodMs, unsigned restState)
{
    stopRunningTimer();
    m_nFallbackTimer = timerId;
    m_nFallbackPeriod = periodMs;
    m_nFallbackState = restState;
}

void CLedButton::SetLedState(unsigned state)
{
    // Repeating the current state does not extend a running period; HoldLedState does that.
    if (state == m_nState)
        return;
    // A state beyond the table keeps the current one, but the timer and repaint still run.
    if (state < m_nStateCount)
        m_nState = state;
    // With rest state 0 and period 150, a switch to 1 starts a 150 ms timer. Its tick switches to
    // 0, which stops the timer and starts none, so Qt's repeating timer fires once.
    if (m_nFallbackTimer != 0) {
        stopRunningTimer();
        if (m_nState != m_nFallbackState) {
            m_nQtTimer = startTimer(int(m_nFallbackPeriod), Qt::PreciseTimer);
            m_nRunningTimer = m_nFallbackTimer;
        }
    }
    ++m_nRepaints;
    holdPaint();
    update();
}

void CLedButton::SetText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    holdPaint();
    update();
}

void CLedButton::SetPaintPacer(PaintPacer* pacer) { m_pacer = pacer; }

void CLedButton::holdPaint()
{
    // The QPointer turns null when the pacer is destroyed, so the lamp may outlive it.
    if (m_pacer)
        m_pacer->hold(this);
}

void CLedButton::HoldLedState(unsigned state)
{
    // Only a lamp already in this state and away from rest has its period restarted. With period
    // 150, calls at 0 and 100 ms put it out at about 250 ms.
    if (state != m_nState || m_nFallbackTimer == 0 || m_nState == m_nFallbackState) {
        SetLedState(state);
        return;
    }
    stopRunningTimer();
    m_nQtTimer = startTimer(int(m_nFallbackPeriod), Qt::PreciseTimer);
    m_nRunningTimer = m_nFallbackTimer;
}

void CLedButton::DeliverTimer(int timerId)
{
    if (m_nFallbackTimer != 0 && timerId == m_nFallbackTimer)
        SetLedState(m_nFallbackState);
}

void CLedButton::timerEvent(QTimerEvent* event)
{
    // Qt's id differs from the lamp's own id, which is what DeliverTimer compares.
    if (event->timerId() == m_nQtTimer) {
        DeliverTimer(m_nRunningTimer);
        return;
    }
    QWidget::timerEvent(event);
}

void CLedButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        resetColors();
        update();
    }
    QWidget::changeEvent(event);
}

void CLedButton::DrawBackground(QPainter& painter, const QRect& rect)
{
    const QColor bk = m_nState < m_nStateCount ? m_arrLedData[m_nState].crBackground
                                               : QApplication::palette().color(QPalette::Button);
    painter.fillRect(rect, bk);
}

void CLedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    DrawBackground(p, r);
    const LedData* d = m_nState < m_nStateCount ? &m_arrLedData[m_nState] : nullptr;
    int iconW = 0;
    if (d && !d->hIcon.isNull()) {
        // The icon shrinks to fit: a 40 by 12 lamp with a 16 pixel icon gives side 12, and the
        // text starts at 15.
        const int side = qMin(qMin(r.width(), r.height()), qMax(d->nIconWidth, 8));
        iconW = side;
        const QRect ir(r.left(), r.top() + (r.height() - side) / 2, side, side);
        d->hIcon.paint(&p, ir, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    if (!m_text.isEmpty()) {
        QRect tr = r;
        tr.setLeft(r.left() + iconW + 3);
        const int flags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap;
        if (isEnabled()) {
            p.setPen(d ? d->crText : palette().color(QPalette::ButtonText));
            p.drawText(tr, flags, m_text);
        } else {
            // Disabled text looks engraved: a light copy one pixel down and right, then the dark
            // text over it.
            p.setPen(palette().color(QPalette::Light));
            p.drawText(tr.translated(1, 1), flags, m_text);
            p.setPen(palette().color(QPalette::Dark));
            p.drawText(tr, flags, m_text);
        }
    }
}
