#include "platform/Icons.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

// Every picture except the application icon is designed on a 32 x 32 grid and scaled to the
// requested size, so a 16 px render is the same drawing at half scale rather than a blurred
// downscale of the 32 px one. Outlines use cosmetic pens: one device pixel at every size.

namespace {

constexpr double kGrid = 32.0;
constexpr double kPi = 3.14159265358979323846;

QPen outlinePen(const QColor& colour)
{
    QPen pen(colour, 1.0);
    pen.setCosmetic(true);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void fillOutlined(QPainter& p, const QPainterPath& path, const QBrush& fill, const QColor& edge)
{
    p.setPen(outlinePen(edge));
    p.setBrush(fill);
    p.drawPath(path);
}

QPainterPath strokeOf(const QPainterPath& centreLine, double width, Qt::PenCapStyle cap)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(centreLine).simplified();
}

// ---- Flags -------------------------------------------------------------------------------------

// The cloth hangs from the pole at x = 7 and ripples through one full wave to its free end.
constexpr double kFlagLeft = 7.0;
constexpr double kFlagRight = 28.5;
constexpr double kFlagHeight = 13.0;

double flagTop(double x) { return 4.5 - 1.6 * std::sin(2.0 * kPi * (x - kFlagLeft) / (kFlagRight - kFlagLeft)); }

QPainterPath flagCloth()
{
    constexpr int steps = 24;
    QPainterPath path;
    for (int i = 0; i <= steps; ++i) {
        const double x = kFlagLeft + (kFlagRight - kFlagLeft) * i / steps;
        if (i == 0)
            path.moveTo(x, flagTop(x));
        else
            path.lineTo(x, flagTop(x));
    }
    for (int i = steps; i >= 0; --i) {
        const double x = kFlagLeft + (kFlagRight - kFlagLeft) * i / steps;
        path.lineTo(x, flagTop(x) + kFlagHeight);
    }
    path.closeSubpath();
    return path;
}

void drawPole(QPainter& p)
{
    QLinearGradient metal(4.5, 0, 7.0, 0);
    metal.setColorAt(0.0, QColor(170, 170, 170));
    metal.setColorAt(0.5, QColor(120, 120, 120));
    metal.setColorAt(1.0, QColor(60, 60, 60));
    QPainterPath pole;
    pole.addRect(QRectF(4.5, 3.5, 2.5, 26.5));
    fillOutlined(p, pole, metal, QColor(40, 40, 40));

    QRadialGradient knob(QPointF(5.2, 2.6), 2.4);
    knob.setColorAt(0.0, QColor(230, 230, 230));
    knob.setColorAt(1.0, QColor(90, 90, 90));
    QPainterPath ball;
    ball.addEllipse(QPointF(5.75, 3.0), 2.0, 2.0);
    fillOutlined(p, ball, knob, QColor(40, 40, 40));
}

// Light and shade across the ripple: the rising part of the wave catches the light.
void shadeCloth(QPainter& p, const QPainterPath& cloth)
{
    QLinearGradient shade(kFlagLeft, 0, kFlagRight, 0);
    shade.setColorAt(0.00, QColor(0, 0, 0, 0));
    shade.setColorAt(0.25, QColor(255, 255, 255, 70));
    shade.setColorAt(0.50, QColor(0, 0, 0, 0));
    shade.setColorAt(0.75, QColor(0, 0, 0, 55));
    shade.setColorAt(1.00, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawPath(cloth);
}

void drawFlag(QPainter& p, const QColor& cloth, const QColor& edge)
{
    drawPole(p);
    const QPainterPath path = flagCloth();
    p.setPen(Qt::NoPen);
    p.setBrush(cloth);
    p.drawPath(path);
    shadeCloth(p, path);
    p.setBrush(Qt::NoBrush);
    p.setPen(outlinePen(edge));
    p.drawPath(path);
}

void drawChequeredFlag(QPainter& p, int size)
{
    drawPole(p);
    const QPainterPath path = flagCloth();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 250, 250));
    p.drawPath(path);

    // Fewer, larger squares at small sizes, so the pattern stays a pattern instead of grey.
    const int columns = size >= 24 ? 6 : 4;
    const int rows = size >= 24 ? 4 : 3;
    const double cellW = (kFlagRight - kFlagLeft) / columns;
    const double cellH = kFlagHeight / rows;
    p.setBrush(QColor(15, 15, 15));
    for (int c = 0; c < columns; ++c) {
        const double x0 = kFlagLeft + c * cellW;
        const double x1 = x0 + cellW;
        for (int r = 0; r < rows; ++r) {
            if ((r + c) % 2)
                continue;
            // Each square follows the ripple of the cloth.
            QPolygonF cell;
            constexpr int steps = 4;
            for (int i = 0; i <= steps; ++i) {
                const double x = x0 + (x1 - x0) * i / steps;
                cell << QPointF(x, flagTop(x) + r * cellH);
            }
            for (int i = steps; i >= 0; --i) {
                const double x = x0 + (x1 - x0) * i / steps;
                cell << QPointF(x, flagTop(x) + (r + 1) * cellH);
            }
            p.drawPolygon(cell);
        }
    }
    shadeCloth(p, path);
    p.setBrush(Qt::NoBrush);
    p.setPen(outlinePen(QColor(20, 20, 20)));
    p.drawPath(path);
}

// ---- Arrows ------------------------------------------------------------------------------------

const QColor kArrowEdge(12, 40, 92);

QBrush arrowFill()
{
    QLinearGradient fill(5, 0, 27, 0);
    fill.setColorAt(0.0, QColor(120, 170, 245));
    fill.setColorAt(0.45, QColor(45, 105, 210));
    fill.setColorAt(1.0, QColor(20, 60, 145));
    return fill;
}

// A straight arrow pointing down (or, flipped, up); with a bar it stops short of the bar that it
// points at, which marks "all the way to the end of the list".
void drawStraightArrow(QPainter& p, bool up, bool withBar)
{
    auto y = [up](double v) { return up ? kGrid - v : v; };
    QPolygonF arrow;
    if (withBar) {
        arrow << QPointF(12, y(2)) << QPointF(20, y(2)) << QPointF(20, y(12)) << QPointF(26.5, y(12))
              << QPointF(16, y(22.5)) << QPointF(5.5, y(12)) << QPointF(12, y(12));
    } else {
        arrow << QPointF(12, y(3)) << QPointF(20, y(3)) << QPointF(20, y(15)) << QPointF(27.5, y(15))
              << QPointF(16, y(28.5)) << QPointF(4.5, y(15)) << QPointF(12, y(15));
    }
    QPainterPath path;
    path.addPolygon(arrow);
    path.closeSubpath();
    fillOutlined(p, path, arrowFill(), kArrowEdge);

    if (withBar) {
        const QRectF bar(4, up ? kGrid - 29.5 : 25, 24, 4.5);
        QLinearGradient metal(0, bar.top(), 0, bar.bottom());
        metal.setColorAt(0.0, QColor(130, 130, 130));
        metal.setColorAt(1.0, QColor(45, 45, 45));
        QPainterPath barPath;
        barPath.addRoundedRect(bar, 1.0, 1.0);
        fillOutlined(p, barPath, metal, QColor(25, 25, 25));
    }
}

// Send everything again: an arrow that leaves the line, loops over and comes back down onto it.
void drawResendArrow(QPainter& p)
{
    QPainterPath shaft;
    shaft.moveTo(8, 23);
    shaft.lineTo(8, 15);
    shaft.cubicTo(8, 4.5, 24, 4.5, 24, 14.5);
    QPainterPath head;
    head.addPolygon(QPolygonF({QPointF(17.5, 14), QPointF(30.5, 14), QPointF(24, 23)}));
    head.closeSubpath();
    const QPainterPath arrow = strokeOf(shaft, 4.5, Qt::FlatCap).united(head).simplified();
    fillOutlined(p, arrow, arrowFill(), kArrowEdge);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 50, 50));
    for (double x = 2.5; x < 29; x += 5.5)
        p.drawRect(QRectF(x, 26, 3.5, 3));
}

// ---- Cross, gear, lamps ------------------------------------------------------------------------

QPainterPath crossPath(QPointF centre, double reach, double width)
{
    QPainterPath lines;
    lines.moveTo(centre + QPointF(-reach, -reach));
    lines.lineTo(centre + QPointF(reach, reach));
    QPainterPath other;
    other.moveTo(centre + QPointF(reach, -reach));
    other.lineTo(centre + QPointF(-reach, reach));
    return strokeOf(lines, width, Qt::FlatCap).united(strokeOf(other, width, Qt::FlatCap)).simplified();
}

QBrush redFill(QPointF centre, double radius)
{
    QRadialGradient fill(centre - QPointF(radius * 0.3, radius * 0.3), radius * 1.3);
    fill.setColorAt(0.0, QColor(255, 120, 110));
    fill.setColorAt(0.45, QColor(225, 20, 15));
    fill.setColorAt(1.0, QColor(150, 0, 0));
    return fill;
}

void drawRedCross(QPainter& p)
{
    const QPointF centre(16, 16);
    fillOutlined(p, crossPath(centre, 10.5, 6.5), redFill(centre, 12), QColor(100, 0, 0));
}

void drawGear(QPainter& p)
{
    constexpr int teeth = 8;
    constexpr double outer = 14.5;
    constexpr double root = 10.8;
    constexpr double hole = 4.5;
    const QPointF c(16, 16);
    auto at = [&c](double radius, double degrees) {
        const double a = degrees * kPi / 180.0;
        return QPointF(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
    };
    QPolygonF outline;
    for (int i = 0; i < teeth; ++i) {
        const double a = -90.0 + i * 360.0 / teeth;
        outline << at(root, a - 14) << at(outer, a - 8) << at(outer, a + 8) << at(root, a + 14) << at(root, a + 22.5);
    }
    QPainterPath gear;
    gear.addPolygon(outline);
    gear.closeSubpath();
    gear.addEllipse(c, hole, hole);
    gear.setFillRule(Qt::OddEvenFill);

    QRadialGradient fill(QPointF(12, 11), 21);
    fill.setColorAt(0.0, QColor(150, 190, 255));
    fill.setColorAt(0.5, QColor(50, 110, 225));
    fill.setColorAt(1.0, QColor(20, 55, 150));
    fillOutlined(p, gear, fill, QColor(10, 35, 100));

    // A hub ring gives the wheel some depth.
    QPen ring(QColor(15, 45, 120, 150), 1.2);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 7.5, 7.5);
}

struct LampColours
{
    QColor highlight, body, rim;
};

void drawLamp(QPainter& p, const LampColours& colours)
{
    const QPointF c(16, 16);
    constexpr double radius = 13.0;

    // Dark bezel so that the glass stands out on any background.
    QPainterPath bezel;
    bezel.addEllipse(c, radius + 1.5, radius + 1.5);
    QLinearGradient bezelFill(0, 1, 0, 31);
    bezelFill.setColorAt(0.0, QColor(70, 70, 70));
    bezelFill.setColorAt(1.0, QColor(160, 160, 160));
    fillOutlined(p, bezel, bezelFill, QColor(40, 40, 40));

    // Glass lit from the upper left.
    QRadialGradient glass(c, radius, c - QPointF(4.5, 5));
    glass.setColorAt(0.0, colours.highlight);
    glass.setColorAt(0.55, colours.body);
    glass.setColorAt(1.0, colours.rim);
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawEllipse(c, radius, radius);

    // Specular reflection, kept off the centre.
    QRadialGradient shine(QPointF(11.5, 9.5), 5.0);
    shine.setColorAt(0.0, QColor(255, 255, 255, 200));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawEllipse(QPointF(11.5, 9.5), 5.0, 3.6);
}

// ---- Lettering ---------------------------------------------------------------------------------

// Letters are drawn as strokes rather than taken from a font, so they look the same on every
// machine, including one without any fonts installed.
void strokeLetters(QPainter& p, const QPainterPath& centreLines, double width)
{
    QPen pen(QColor(25, 25, 25), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(centreLines);
}

void addLetterF(QPainterPath& path, double x, double top, double bottom)
{
    path.moveTo(x, bottom);
    path.lineTo(x, top + 4);
    path.cubicTo(x, top + 0.5, x + 2.5, top, x + 4.5, top + 0.5);
    path.moveTo(x - 2.5, top + 5);
    path.lineTo(x + 3.5, top + 5);
}

void drawOffWord(QPainter& p)
{
    QPainterPath letters;
    letters.addEllipse(QPointF(8.5, 16.5), 5.0, 6.5);
    addLetterF(letters, 18.0, 9.5, 23.0);
    addLetterF(letters, 26.0, 9.5, 23.0);
    strokeLetters(p, letters, 3.0);
}

void drawDQ(QPainter& p)
{
    const QPointF cross(16, 6.5);
    fillOutlined(p, crossPath(cross, 4.2, 2.8), redFill(cross, 5), QColor(100, 0, 0));

    QPainterPath letters;
    letters.moveTo(5, 15);
    letters.lineTo(5, 28);
    letters.lineTo(8, 28);
    letters.cubicTo(15.5, 28, 15.5, 15, 8, 15);
    letters.closeSubpath();
    letters.addEllipse(QPointF(22.5, 21.5), 5.2, 6.5);
    letters.moveTo(23.5, 25);
    letters.lineTo(28.5, 30);
    strokeLetters(p, letters, 2.8);
}

// ---- Application icon --------------------------------------------------------------------------

// Segments a..g: top, upper right, lower right, bottom, lower left, upper left, middle.
constexpr std::array<unsigned char, 10> kSegments = {0b0111111, 0b0000110, 0b1011011, 0b1001111, 0b1100110,
                                                     0b1101101, 0b1111101, 0b0000111, 0b1111111, 0b1101111};

const QColor kLedOn(255, 35, 20);
const QColor kLedOff(48, 5, 3);

// Bevelled segments as on a real LED display, for 32 px and above.
// Unlit segments are shown only where there is room for them; at 32 px they turn a 1 into an 8.
void drawDigit(QPainter& p, QRectF cell, int digit, double t, bool showUnlit)
{
    const double gap = t * 0.18;
    const double left = cell.left() + t / 2, right = cell.right() - t / 2;
    const double top = cell.top() + t / 2, mid = cell.center().y(), bottom = cell.bottom() - t / 2;
    auto horizontal = [&](double y) {
        const double x1 = left + gap, x2 = right - gap, h = t / 2;
        return QPolygonF({QPointF(x1, y), QPointF(x1 + h, y - h), QPointF(x2 - h, y - h), QPointF(x2, y),
                          QPointF(x2 - h, y + h), QPointF(x1 + h, y + h)});
    };
    auto vertical = [&](double x, double y1, double y2) {
        y1 += gap;
        y2 -= gap;
        const double h = t / 2;
        return QPolygonF({QPointF(x, y1), QPointF(x + h, y1 + h), QPointF(x + h, y2 - h), QPointF(x, y2),
                          QPointF(x - h, y2 - h), QPointF(x - h, y1 + h)});
    };
    const std::array<QPolygonF, 7> segments = {
        horizontal(top),    vertical(right, top, mid),   vertical(right, mid, bottom),
        horizontal(bottom), vertical(left, mid, bottom), vertical(left, top, mid),
        horizontal(mid)};
    p.setPen(Qt::NoPen);
    for (int s = 0; s < 7; ++s) {
        const bool lit = (kSegments[digit] >> s) & 1;
        if (!lit && !showUnlit)
            continue;
        p.setBrush(lit ? kLedOn : kLedOff);
        p.drawPolygon(segments[s]);
    }
}

// At 16 px a bevel would only blur: whole-pixel segments on a 3 x 5 grid read better.
void drawPixelDigit(QPainter& p, int x, int y, int digit)
{
    const std::array<QRect, 7> segments = {QRect(x, y, 3, 1),     QRect(x + 2, y, 1, 3), QRect(x + 2, y + 2, 1, 3),
                                           QRect(x, y + 4, 3, 1), QRect(x, y + 2, 1, 3), QRect(x, y, 1, 3),
                                           QRect(x, y + 2, 3, 1)};
    for (int s = 0; s < 7; ++s)
        if ((kSegments[digit] >> s) & 1)
            p.fillRect(segments[s], kLedOn);
}

void drawApplicationIcon(QPainter& p, int size)
{
    const double s = size;
    QPainterPath face;
    face.addRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.14, s * 0.14);
    fillOutlined(p, face, QColor(0, 0, 0), QColor(85, 85, 85));

    if (size < 24) {
        // Pixel layout for 16 px, scaled in whole pixels for the odd size in between.
        const int k = std::max(1, size / 16);
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate((size - 16 * k) / 2, (size - 16 * k) / 2);
        p.scale(k, k);
        drawPixelDigit(p, 2, 2, 1);
        drawPixelDigit(p, 6, 2, 2);
        p.fillRect(QRect(10, 6, 1, 1), kLedOn);
        drawPixelDigit(p, 12, 2, 3);
        drawPixelDigit(p, 5, 9, 4);
        drawPixelDigit(p, 9, 9, 5);
        p.restore();
        return;
    }

    // Three digits and a point across the top row, two digits centred beneath.
    const double margin = s * 0.09;
    const double dw = (s - 2 * margin) / 3.95;
    const double dh = dw * 1.75;
    const double t = dw * 0.22;
    const double gap = dw * 0.28;
    const double pointGap = gap + t + gap * 0.6;
    const double topY = margin, lowY = s - margin - dh;
    const bool unlit = size >= 48;
    double x = margin;
    drawDigit(p, QRectF(x, topY, dw, dh), 1, t, unlit);
    x += dw + gap;
    drawDigit(p, QRectF(x, topY, dw, dh), 2, t, unlit);
    x += dw;
    p.setBrush(kLedOn);
    p.drawRect(QRectF(x + gap * 0.8, topY + dh - t, t, t));
    x += pointGap;
    drawDigit(p, QRectF(x, topY, dw, dh), 3, t, unlit);
    const double lowX = (s - (2 * dw + gap)) / 2;
    drawDigit(p, QRectF(lowX, lowY, dw, dh), 4, t, unlit);
    drawDigit(p, QRectF(lowX + dw + gap, lowY, dw, dh), 5, t, unlit);
}

// ---- Catalogue ---------------------------------------------------------------------------------

bool isLamp(int id) { return id == 141 || id == 142 || id == 165; }

bool isKnown(int id) { return id == 128 || (id >= 131 && id <= 142) || (id >= 161 && id <= 165); }

QPixmap render(int id, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (id == 128) {
        drawApplicationIcon(p, size);
        return pixmap;
    }
    p.scale(size / kGrid, size / kGrid);
    switch (id) {
    case 131: drawFlag(p, QColor(255, 215, 0), QColor(120, 90, 0)); break;
    case 132: drawStraightArrow(p, false, true); break;
    case 133: drawStraightArrow(p, false, false); break;
    case 134: drawFlag(p, QColor(20, 175, 40), QColor(0, 75, 10)); break;
    case 135: drawFlag(p, QColor(225, 20, 20), QColor(100, 0, 0)); break;
    case 136: drawStraightArrow(p, true, true); break;
    case 137: drawStraightArrow(p, true, false); break;
    case 138: drawChequeredFlag(p, size); break;
    case 139: drawResendArrow(p); break;
    case 140: drawRedCross(p); break;
    case 141: drawLamp(p, {QColor(245, 245, 245), QColor(165, 165, 165), QColor(95, 95, 95)}); break;
    case 142: drawLamp(p, {QColor(200, 255, 190), QColor(30, 205, 40), QColor(0, 95, 10)}); break;
    case 161: drawGear(p); break;
    // White cloth with a dark edge, so the flag still shows on a light button.
    case 162: drawFlag(p, QColor(252, 252, 252), QColor(60, 60, 60)); break;
    case 163: drawOffWord(p); break;
    case 164: drawDQ(p); break;
    case 165: drawLamp(p, {QColor(200, 225, 255), QColor(35, 110, 255), QColor(0, 35, 140)}); break;
    }
    return pixmap;
}

} // namespace

QList<int> IconSizes(int id)
{
    if (!isKnown(id))
        return {};
    if (id == 128)
        return {16, 32, 48, 64, 128};
    if (isLamp(id))
        return {16, 32};
    // Buttons show their icon at 32 px; the smaller renders keep it sharp on a smaller button.
    return {16, 24, 32};
}

QPixmap IconPixmap(int id, int size)
{
    if (!isKnown(id) || size < 1)
        return {};
    static QHash<quint64, QPixmap> cache;
    const quint64 key = (quint64(quint32(id)) << 32) | quint32(size);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const QPixmap pixmap = render(id, size);
    // Only the standard sizes are kept; any other size is drawn afresh each time it is asked for.
    if (IconSizes(id).contains(size))
        cache.insert(key, pixmap);
    return pixmap;
}

QIcon LoadIconResource(int id)
{
    if (!isKnown(id))
        return {};
    static QHash<int, QIcon> cache;
    auto it = cache.constFind(id);
    if (it != cache.constEnd())
        return *it;
    QIcon icon;
    for (int size : IconSizes(id))
        icon.addPixmap(IconPixmap(id, size));
    cache.insert(id, icon);
    return icon;
}
