/*
 * Paints a push button's face by hand. The setters keep their values here or in QPushButton and
 * ask for a repaint, and paintEvent combines them with the button's own state (down, checked,
 * focus, enabled). Until a shade id of zero or more is set, painting stays with QPushButton. After
 * that the face is drawn first and the icon and caption over it.
 */
#include "platform/ShadeButton.h"
#include "platform/Icons.h"

#include <QPainter>
#include <QStyle>

CShadeButtonST::CShadeButtonST(QWidget* parent) : QPushButton(parent) {}

// The id only switches the custom painting: a negative one hands the button back to QPushButton.
void CShadeButtonST::SetShade(int shadeId, int granularity, int highlight, int coloring, unsigned color)
{
    m_nShade = shadeId;
    m_nGranularity = granularity;
    m_nHighlight = highlight;
    update();
}

void CShadeButtonST::SetIcon(int iconIn, int iconOut)
{
    setIcon(LoadIconResource(iconIn));
    // The console's buttons are 15-18 dialog units high; the icon fills most of the face.
    const int side = qMax(12, qMin(height(), width()) - 6);
    // Measured from the button's size at this call: 40 by 30 gives 24, a side under 18 gives 12. A
    // later resize does not change it.
    setIconSize(QSize(side, side));
    Q_UNUSED(iconOut);
    update();
}

void CShadeButtonST::DrawTransparent(bool transparent)
{
    m_bTransparent = transparent;
    update();
}

void CShadeButtonST::paintEvent(QPaintEvent* event)
{
    if (m_nShade < 0) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, a 1-pixel pen runs along pixel centres and stays sharp under antialiasing.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A ticked box is the flag on the sign: a solid face in the selection colour with a heavy
    // rim, to be read from across the table whether or not the button has the focus.
    const bool ticked = isCheckable() && isChecked();
    const bool down = isDown() || ticked;
    const QPalette pal = palette();
    if (ticked) {
        const QColor face = pal.color(QPalette::Highlight).darker(130);
        p.setBrush(face);
        p.setPen(QPen(face.darker(170), 2));
        // The rim is 2 pixels wide, so another half pixel keeps its outer edge from being clipped.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(pal.color(QPalette::HighlightedText), 1, Qt::DotLine));
            p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
        }
    } else {
        if (!m_bTransparent || down) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            QColor base = pal.color(QPalette::Button);
            // Highlight 10 and granularity 5 give lighter(130) at the top and darker(110) at the
            // bottom; zero for both leaves the plain button colour.
            const int lift = 100 + m_nHighlight * 3;
            if (down) {
                g.setColorAt(0, base.darker(118));
                g.setColorAt(1, base.darker(104));
            } else {
                g.setColorAt(0, base.lighter(lift));
                g.setColorAt(1, base.darker(100 + m_nGranularity * 2));
            }
            p.setBrush(g);
        } else {
            p.setBrush(Qt::NoBrush);
        }
        p.setPen(QPen(hasFocus() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid), 1));
        p.drawRoundedRect(r, 3, 3);
    }

    QRect content = rect().adjusted(3, 2, -3, -2);
    if (down)
        content.translate(1, 1);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QString label = text();
    QSize is = iconSize();
    if (!icon().isNull() && label.isEmpty()) {
        // The content area caps the icon too, so it still fits a button that shrank after SetIcon.
        const int side = qMin(qMin(content.width(), content.height()), qMax(is.width(), 12));
        QRect ir(0, 0, side, side);
        ir.moveCenter(content.center());
        icon().paint(&p, ir, Qt::AlignCenter, mode);
        return;
    }
    int textLeft = content.left();
    if (!icon().isNull()) {
        const int side = qMin(content.height(), 16);
        QRect ir(content.left() + 2, content.center().y() - side / 2, side, side);
        icon().paint(&p, ir, Qt::AlignCenter, mode);
        textLeft = ir.right() + 4;
    }
    QRect tr(textLeft, content.top(), content.right() - textLeft, content.height());
    const QPalette::ColorRole textRole = ticked ? QPalette::HighlightedText : QPalette::ButtonText;
    if (ticked) {
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
    }
    // Mnemonic '&' is shown as an underline, as on any button.
    style()->drawItemText(&p, tr, Qt::AlignCenter | Qt::TextShowMnemonic, pal, isEnabled(), label, textRole);
}
