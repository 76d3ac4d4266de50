/*
 * Steps an integer through a range with two arrow buttons and a line edit. Arrow clicks and the Up
 * and Down keys caught in the buddy both end in Step, which announces the step, works out the
 * clamped position and stores it through SetPos. Buddy text that parses as a number outranks the
 * stored position, so typing moves it without a call here.
 */
#include "platform/SpinButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent) : QWidget(parent)
{
    m_pUp = new QToolButton(this);
    m_pDown = new QToolButton(this);
    m_pUp->setArrowType(Qt::UpArrow);
    m_pDown->setArrowType(Qt::DownArrow);
    m_pUp->setObjectName("up");
    m_pDown->setObjectName("down");
    for (QToolButton* b : {m_pUp, m_pDown}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    connect(m_pUp, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_pDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CSpinButtonCtrl::SetBuddy(QLineEdit* buddy)
{
    if (m_pBuddy)
        m_pBuddy->removeEventFilter(this);
    m_pBuddy = buddy;
    if (m_pBuddy)
        m_pBuddy->installEventFilter(this);
}

void CSpinButtonCtrl::SetRange(int lower, int upper)
{
    // The bounds may come in either order, as SetPos and Step sort them. The position is not
    // clamped until one of those runs.
    m_nLower = lower;
    m_nUpper = upper;
}

int CSpinButtonCtrl::GetPos() const
{
    // Like the platform control, the position follows the buddy's text when it holds a number.
    if (m_pBuddy) {
        bool ok = false;
        const int v = m_pBuddy->text().trimmed().toInt(&ok);
        if (ok)
            return v;
    }
    return m_nPos;
}

void CSpinButtonCtrl::SetPos(int pos)
{
    m_nPos = qBound(qMin(m_nLower, m_nUpper), pos, qMax(m_nLower, m_nUpper));
    if (m_pBuddy)
        m_pBuddy->setText(QString::number(m_nPos));
}

void CSpinButtonCtrl::Step(int delta)
{
    if (!isEnabled())
        return;
    emit aboutToStep(delta);
    // Read after the signal, so a directly connected slot can still change the range or the text
    // for this step.
    const int lo = qMin(m_nLower, m_nUpper);
    const int hi = qMax(m_nLower, m_nUpper);
    const int cur = qBound(lo, GetPos(), hi);
    const int next = qBound(lo, cur + delta, hi);
    // With a range of 0 to 100, Up at 100 stops here and leaves the text alone, Up on a typed 150
    // writes 100, and an empty buddy is filled.
    if (next == GetPos() && m_pBuddy && !m_pBuddy->text().isEmpty())
        return;
    SetPos(next);
}

bool CSpinButtonCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pBuddy && event->type() == QEvent::KeyPress && isEnabled()) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Up) {
            Step(+1);
            return true;
        }
        if (ke->key() == Qt::Key_Down) {
            Step(-1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CSpinButtonCtrl::resizeEvent(QResizeEvent*)
{
    // An odd height gives the spare pixel to the lower button: 25 splits into 12 and 13.
    const int h = height() / 2;
    m_pUp->setGeometry(0, 0, width(), h);
    m_pDown->setGeometry(0, h, width(), height() - h);
}

void CSpinButtonCtrl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        m_pUp->setEnabled(isEnabled());
        m_pDown->setEnabled(isEnabled());
    }
    QWidget::changeEvent(event);
}
