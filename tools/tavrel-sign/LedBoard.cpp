/*
 * Paints the board's state as LEDs, scaled to the widget's current size. setBoard() keeps a copy
 * of the state and asks for a repaint; paintEvent() then works out the panels afresh and hands
 * each field to a drawing helper, so no geometry is kept between paints. Laps, time and DQ go
 * through drawSegments(), which draws bars when segmentable() allows it and otherwise uses
 * paintMatrix(), as the running order does. Lit colours pass through lit() for the brightness,
 * while unlit LEDs keep fixed dim colours.
 */
#include "LedBoard.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QColor kAmber(255, 176, 0);
const QColor kRed(255, 48, 24);
const QColor kAmberOff(34, 20, 3);
const QColor kRedOff(36, 8, 5);
const QColor kCaption(150, 150, 150);
const QColor kFrame(48, 48, 48);

// Segments a b c d e f g as bits 0 to 6 (a top, then clockwise, g the middle bar).
int segmentsOf(char c)
{
    // Bit i must match bars[i] in drawDigit(). '2' is 0x5B, bits 0, 1, 3, 4 and 6, so a, b, d, e
    // and g light up. A space has no pattern and leaves all seven bars dark.
    switch (c) {
    case '0': return 0x3F;
    case '1': return 0x06;
    case '2': return 0x5B;
    case '3': return 0x4F;
    case '4': return 0x66;
    case '5': return 0x6D;
    case '6': return 0x7D;
    case '7': return 0x07;
    case '8': return 0x7F;
    case '9': return 0x6F;
    case '-': return 0x40;
    default: return 0;
    }
}

// One character outside the set, as in "1A", sends the whole field to the dot matrix. Empty text
// passes, and drawSegments() then draws the unlit reference.
bool segmentable(const QByteArray& text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == ' ' || c == ':' || c == '.'))
            return false;
    return true;
}

// Width of a character in digit cells.
double cellUnits(char c) { return c == ':' || c == '.' ? 0.4 : 1.0; }

double textUnits(const QByteArray& text)
{
    double u = 0;
    for (char c : text)
        u += cellUnits(c);
    return u;
}

// Anti-aliasing must stay off: paintMatrix() reads a span's number back from each pixel's red
// value, and a blended edge would give a different number.
QFont matrixFont()
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(9);
    f.setBold(true);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

struct Span
{
    QString text;
    QColor on;
    QColor off;
};

// Draws spans of text as a matrix of LED dots: the text is rendered once without anti-aliasing
// into a tiny image, one pixel per LED, and every pixel becomes a dot. Each span paints its
// pixels with its own index so that the dots can take the span's colour.
void paintMatrix(QPainter& p, QPointF origin, double pitch, int columns, const QList<Span>& spans)
{
    const QFont font = matrixFont();
    const QFontMetrics fm(font);
    const int cw = fm.horizontalAdvance(QLatin1Char('M'));
    const int ch = fm.ascent() + 1; // descenders would waste a row of dots on most entries
    // This size must stay equal to matrixCells(), from which the callers derive pitch and origin:
    // ch + 2 is the ascent + 3 used there. Text past the last column falls outside the image and
    // is cut off.
    QImage img(columns * cw, ch + 2, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        // The inner block ends this painter before the pixels are read back below.
        QPainter ip(&img);
        ip.setFont(font);
        int col = 0;
        for (int i = 0; i < spans.size(); ++i) {
            // Red value i + 1 marks span i and 0 is left for the black background, which limits a
            // call to 255 spans.
            ip.setPen(QColor(i + 1, 0, 0));
            ip.drawText(QPointF(col * cw, fm.ascent()), spans[i].text);
            col += int(spans[i].text.size());
        }
    }
    const double d = pitch * 0.78;
    p.setPen(Qt::NoPen);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int idx = qRed(line[x]);
            // An unlit pixel has idx 0, and the clamp turns its -1 into 0: the whole background
            // takes the first span's off colour. The list therefore needs at least one span.
            const Span& span = spans[qBound(0, idx - 1, int(spans.size()) - 1)];
            p.setBrush(idx > 0 ? span.on : span.off);
            p.drawEllipse(QPointF(origin.x() + (x + 0.5) * pitch, origin.y() + (y + 0.5) * pitch), d / 2, d / 2);
        }
    }
}

QSize matrixCells(int columns)
{
    const QFontMetrics fm(matrixFont());
    return {columns * fm.horizontalAdvance(QLatin1Char('M')), fm.ascent() + 3};
}

} // namespace

LedBoard::LedBoard(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the widget before a paint, so paintEvent() has to cover every pixel
    // itself; its first fillRect() does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void LedBoard::setBoard(const SignBoard& board)
{
    m_board = board;
    update();
}

// Scales a full-drive colour by the brightness, clamped to 1 to 10: 1 gives 0.28, 5 gives 0.28 +
// 0.72 * 4 / 9 = 0.6, 10 gives 1.0.
QColor LedBoard::lit(const QColor& full) const
{
    // Brightness 1 still reads clearly; 10 is full drive.
    const double f = 0.28 + 0.72 * (qBound(1, m_board.brightness, 10) - 1) / 9.0;
    return QColor::fromRgbF(float(full.redF() * f), float(full.greenF() * f), float(full.blueF() * f));
}

void LedBoard::drawPanel(QPainter& p, const QRectF& r, const QString& caption, const QString& note) const
{
    p.setPen(QPen(kFrame, 1.5));
    p.setBrush(QColor(8, 8, 8));
    p.drawRoundedRect(r, 6, 6);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(f);
    p.setPen(kCaption);
    const QRectF capRect = r.adjusted(10, 4, -10, 0);
    p.drawText(capRect, Qt::AlignLeft | Qt::AlignTop, caption);
    if (!note.isEmpty()) {
        f.setBold(false);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p.setFont(f);
        p.setPen(kCaption.darker(130));
        p.drawText(capRect, Qt::AlignRight | Qt::AlignTop, note);
    }
}

void LedBoard::drawDigit(QPainter& p, const QRectF& cell, char c, const QColor& on, const QColor& off) const
{
    const double w = cell.width() * 0.78;
    const double h = cell.height();
    const double t = w * 0.19; // bar thickness
    const double g = t * 0.12; // gap between bars
    const double skew = 0.08;  // a slight italic, as most segment displays have
    const double x0 = cell.left() + (cell.width() - w) / 2;
    const double y0 = cell.top();
    // Leans a point to the right in proportion to its height above the base: with h = 100 the top
    // moves by 8 and the bottom stays put.
    auto pt = [&](double x, double y) { return QPointF(x0 + x + (h - y) * skew, y0 + y); };

    auto hbar = [&](double y) {
        QPolygonF poly;
        const double a = t / 2 + g, b = w - t / 2 - g;
        poly << pt(a, y) << pt(a + t / 2, y - t / 2) << pt(b - t / 2, y - t / 2) << pt(b, y) << pt(b - t / 2, y + t / 2)
             << pt(a + t / 2, y + t / 2);
        return poly;
    };
    auto vbar = [&](double x, double ya, double yb) {
        QPolygonF poly;
        const double a = ya + g, b = yb - g;
        poly << pt(x, a) << pt(x + t / 2, a + t / 2) << pt(x + t / 2, b - t / 2) << pt(x, b) << pt(x - t / 2, b - t / 2)
             << pt(x - t / 2, a + t / 2);
        return poly;
    };
    const double top = t / 2, mid = h / 2, bottom = h - t / 2;
    const double left = t / 2, right = w - t / 2;
    const QPolygonF bars[7] = {
        hbar(top),                // a
        vbar(right, top, mid),    // b
        vbar(right, mid, bottom), // c
        hbar(bottom),             // d
        vbar(left, mid, bottom),  // e
        vbar(left, top, mid),     // f
        hbar(mid),                // g
    };
    const int bits = segmentsOf(c);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        p.setBrush((bits >> i) & 1 ? on : off);
        p.drawPolygon(bars[i]);
    }
}

void LedBoard::drawSegments(QPainter& p, const QRectF& r, const QByteArray& text, const QByteArray& reference,
                            const QColor& full, bool visible, Qt::Alignment align) const
{
    const bool red = full == kRed;
    const QColor off = red ? kRedOff : kAmberOff;
    // A hidden field keeps its text and layout but is drawn in the unlit colour, so only dark LEDs
    // remain.
    const QColor on = visible ? lit(full) : off;

    if (!segmentable(text)) {
        // At least four columns, so that one or two letters do not swell to fill the panel: "AB"
        // gets pad 1, "DNF" pad 0. This branch centres the matrix and does not use align.
        const int columns = qMax(int(text.size()), 4);
        const QSize cells = matrixCells(columns);
        const double pitch = qMin(r.width() / cells.width(), r.height() / cells.height());
        const double usedW = pitch * cells.width();
        const QPointF origin(r.left() + (r.width() - usedW) / 2, r.top() + (r.height() - pitch * cells.height()) / 2);
        const QString s = QString::fromLatin1(text);
        const int pad = (columns - int(text.size())) / 2;
        paintMatrix(p, origin, pitch, columns, {Span{QString(pad, QLatin1Char(' ')) + s, on, off}});
        return;
    }

    // Size the digits for the reference text so that the field keeps its digit size whatever
    // it shows; only a longer text is drawn smaller to fit.
    const QByteArray shown = text.isEmpty() ? reference : text;
    // With r 150 wide and 100 high and reference "888", the cells start 56 wide, 168 in all, and
    // shrink to 50 wide and about 89 high. A lone "5" gets the same size, since the reference's 3
    // units still count.
    const double units = qMax(textUnits(reference), textUnits(shown));
    double digitH = r.height();
    double digitW = digitH * 0.56;
    if (digitW * units > r.width()) {
        digitW = r.width() / units;
        digitH = digitW / 0.56;
    }
    const double total = digitW * textUnits(shown);
    double x = r.left();
    if (align & Qt::AlignRight)
        x = r.right() - total;
    else if (align & Qt::AlignHCenter)
        x = r.left() + (r.width() - total) / 2;
    const double y = r.top() + (r.height() - digitH) / 2;

    // Unused leading cells of a right-aligned field show as dark 8s, like a real fixed-width one.
    if (align & Qt::AlignRight) {
        // "12" against "888" leaves 3 - 2 = 1 cell, so one dark digit goes to its left. A text as
        // wide as the reference or wider leaves none.
        for (double lead = textUnits(reference) - textUnits(shown); lead >= 1.0; lead -= 1.0) {
            x -= digitW;
            drawDigit(p, QRectF(x, y, digitW, digitH), ' ', off, off);
        }
        x = r.right() - total;
    }

    for (char c : shown) {
        const double w = digitW * cellUnits(c);
        // With empty text, shown is the reference, drawn here as spaces and unlit dots: the field
        // looks switched off instead of vanishing.
        const bool blank = text.isEmpty();
        if (c == ':' || c == '.') {
            p.setPen(Qt::NoPen);
            p.setBrush(blank ? off : on);
            const double dot = digitW * 0.17;
            const double cx = x + w / 2 - digitH * 0.04;
            if (c == ':') {
                p.drawEllipse(QPointF(cx + digitH * 0.05, y + digitH * 0.3), dot / 2, dot / 2);
                p.drawEllipse(QPointF(cx, y + digitH * 0.7), dot / 2, dot / 2);
            } else {
                p.drawEllipse(QPointF(cx, y + digitH - dot / 2), dot / 2, dot / 2);
            }
        } else {
            drawDigit(p, QRectF(x, y, w, digitH), blank ? ' ' : c, on, off);
        }
        x += w;
    }
}

void LedBoard::drawFlag(QPainter& p, const QRectF& r) const
{
    using Flag = SignBoard::Flag;
    // Stays invalid for None, and then on equals off and every lamp is dark. White and Finish
    // share a colour; the chequered pattern below tells them apart.
    QColor full;
    switch (m_board.flag) {
    case Flag::Green: full = QColor(0, 230, 60); break;
    case Flag::Yellow: full = QColor(255, 214, 0); break;
    case Flag::Red: full = QColor(255, 24, 16); break;
    case Flag::White:
    case Flag::Finish: full = QColor(245, 245, 245); break;
    case Flag::None: break;
    }
    const QColor off(30, 30, 30);
    const QColor on = full.isValid() ? lit(full) : off;

    const int cols = 12;
    // The smaller pitch fits 12 lamps across and 8 down, and a taller area gets more rows: 120 by
    // 120 gives min(10, 15) = 10 and 12 rows.
    const double pitch = qMin(r.width() / cols, r.height() / 8);
    const int rows = int(r.height() / pitch);
    const double x0 = r.left() + (r.width() - cols * pitch) / 2;
    const double y0 = r.top() + (r.height() - rows * pitch) / 2;
    p.setPen(Qt::NoPen);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            // The chequered flag: squares of 3 x 3 lamps, lit and dark in turn.
            const bool dark = m_board.flag == Flag::Finish && ((x / 3 + y / 3) % 2 == 1);
            p.setBrush(dark ? off : on);
            p.drawEllipse(QPointF(x0 + (x + 0.5) * pitch, y0 + (y + 0.5) * pitch), pitch * 0.4, pitch * 0.4);
        }
    }
}

void LedBoard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);

    const double m = 10;
    const QRectF all = QRectF(rect()).adjusted(m, m, -m, -m);
    // At the 960 x 520 size hint, all is 940 x 500: the top row is 180 high, the right column
    // 206.8 wide, laps 713.2 * 0.32 = 228.2 and time the remaining 485.
    const double topH = all.height() * 0.36;
    const double gap = 10;
    const double rightW = all.width() * 0.22;
    const double lapsW = (all.width() - rightW - 2 * gap) * 0.32;
    const double timeW = all.width() - rightW - lapsW - 2 * gap;

    const QRectF lapsR(all.left(), all.top(), lapsW, topH);
    const QRectF timeR(lapsR.right() + gap, all.top(), timeW, topH);
    const QRectF flagR(timeR.right() + gap, all.top(), rightW, topH);
    const QRectF posR(all.left(), all.top() + topH + gap, lapsW + gap + timeW, all.height() - topH - gap);
    const QRectF dqR(flagR.left(), posR.top(), rightW, posR.height());

    auto inner = [](const QRectF& r) { return r.adjusted(14, 24, -14, -12); };

    const bool lapsOn = m_board.lapsVisible();
    const bool timeOn = m_board.timeVisible();
    drawPanel(p, lapsR, QStringLiteral("LAPS"), lapsOn ? QString() : QStringLiteral("hidden"));
    drawSegments(p, inner(lapsR), m_board.laps, "888", kAmber, lapsOn, Qt::AlignRight);

    drawPanel(p, timeR, m_board.clockShown ? QStringLiteral("CLOCK") : QStringLiteral("TIME"),
              timeOn ? QString() : QStringLiteral("hidden"));
    drawSegments(p, inner(timeR), m_board.timeArea(), "88:88:88.888", kAmber, timeOn, Qt::AlignHCenter);

    const QString flagName = SignBoard::flagName(m_board.flag);
    drawPanel(p, flagR, QStringLiteral("FLAG"), flagName.isEmpty() ? QStringLiteral("none") : flagName);
    drawFlag(p, inner(flagR));

    drawPanel(p, dqR, QStringLiteral("DQ"));
    const QRectF dqInner = inner(dqR);
    const double dqH = qMin(dqInner.height(), dqInner.width() * 0.7);
    drawSegments(p, QRectF(dqInner.left(), dqInner.top() + (dqInner.height() - dqH) / 2, dqInner.width(), dqH),
                 m_board.dq, "888", kRed, true, Qt::AlignHCenter);

    // Running order: two columns of dot-matrix rows, number in red, entry in amber.
    drawPanel(p, posR, QStringLiteral("POSITIONS"));
    const int n = int(m_board.rows.size());
    if (n > 0) {
        const QRectF pr = inner(posR);
        const int columns = n <= 5 ? 1 : 2;
        // Rounds up, so 7 entries give 4 rows: indexes 0 to 3 go left and 4 to 6 right.
        const int perColumn = (n + columns - 1) / columns;
        // Room for the number, two spaces and a Time Attack row (car, space, 00:01:05.250).
        const int chars = columns == 1 ? 30 : 19;
        const QSize cells = matrixCells(chars);
        const double colGap = 18;
        const double colW = (pr.width() - colGap * (columns - 1)) / columns;
        const double rowGap = 0.35; // in row heights
        // One pitch for all rows, the smaller of what width and height allow. The height is
        // counted with a gap after every row, and usedH then takes the last gap off so that the
        // visible rows are centred.
        const double pitch = qMin(colW / cells.width(), pr.height() / (perColumn * cells.height() * (1 + rowGap)));
        const double rowH = cells.height() * pitch * (1 + rowGap);
        const double usedH = rowH * perColumn - cells.height() * pitch * rowGap;
        const double top = pr.top() + (pr.height() - usedH) / 2;
        for (int i = 0; i < n; ++i) {
            const int c = i / perColumn;
            const int rr = i % perColumn;
            const QPointF origin(pr.left() + c * (colW + colGap), top + rr * rowH);
            // Padded to two characters, so that " 9" and "10" leave the entries starting at the
            // same column. An entry longer than chars - 4 is cut by paintMatrix().
            const QString number = QStringLiteral("%1").arg(i + 1, 2);
            const QString entry = QString::fromLatin1(m_board.rows[i]);
            paintMatrix(p, origin, pitch, chars,
                        {Span{number + QStringLiteral("  "), lit(kRed), kRedOff}, Span{entry, lit(kAmber), kAmberOff}});
        }
    }
}
