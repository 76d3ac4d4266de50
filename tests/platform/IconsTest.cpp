/*
 * Checks the numbered icon pictures by drawing them and reading single pixels. A picture is
 * rendered into a 32-bit image, small colour predicates decide what a pixel counts as, and the
 * counts over the whole image, a rectangle or one row are held against bounds. Sizes, unknown
 * numbers and sharing are checked on the icons and pixmaps themselves. The colour bounds are
 * minimums, maximums and zeros rather than exact counts, so a picture can be redrawn a little
 * without breaking them.
 */
#include "platform/Icons.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// UnknownNumbersGiveNothing expects null for numbers in the gaps of this list, such as 129, 143
// and 160, so a picture added there has to change both places.
const std::vector<int> kAllIds = {128, 131, 132, 133, 134, 135, 136, 137, 138,
                                  139, 140, 141, 142, 161, 162, 163, 164, 165};

// The conversion puts every picture into one format with an alpha channel, whatever format the
// pixmap hands back, so the predicates read all of them alike.
QImage render(int id, int size) { return IconPixmap(id, size).toImage().convertToFormat(QImage::Format_ARGB32); }

using ColourTest = std::function<bool(const QColor&)>;

// Smoothed edge pixels are left out: one half covered has alpha near 128 and counts as no colour
// at all.
bool opaque(const QColor& c) { return c.alpha() > 200; }
bool isRed(const QColor& c) { return opaque(c) && c.red() > 150 && c.green() < 90 && c.blue() < 90; }
bool isGreen(const QColor& c)
{
    // Relative to the green channel: at green 150 both others must stay below 90. A yellow of
    // (255, 200, 0) fails, as 255 is not below 120.
    return opaque(c) && c.green() > 120 && c.red() < c.green() * 0.6 && c.blue() < c.green() * 0.6;
}
bool isBlue(const QColor& c)
{
    // The margins keep greys out, whose channels are equal, and let dark blues in: (0, 0, 100)
    // passes.
    return opaque(c) && c.blue() > 80 && c.blue() > c.red() + 50 && c.blue() > c.green() + 30;
}
bool isYellow(const QColor& c) { return opaque(c) && c.red() > 200 && c.green() > 160 && c.blue() < 90; }
bool isWhite(const QColor& c) { return opaque(c) && c.red() > 225 && c.green() > 225 && c.blue() > 225; }
bool isDark(const QColor& c) { return opaque(c) && c.red() < 80 && c.green() < 80 && c.blue() < 80; }
bool isNeutral(const QColor& c)
{
    // The spread between the strongest and weakest channel measures colour. (120, 128, 134) has a
    // spread of 14 and is neutral; black and white are neutral too.
    const int hi = std::max({c.red(), c.green(), c.blue()});
    const int lo = std::min({c.red(), c.green(), c.blue()});
    return opaque(c) && hi - lo < 16;
}
bool isSaturated(const QColor& c)
{
    // Needs a spread above 60 where neutral needs one below 16, so a faint tint in between is
    // neither.
    const int hi = std::max({c.red(), c.green(), c.blue()});
    const int lo = std::min({c.red(), c.green(), c.blue()});
    return opaque(c) && hi - lo > 60;
}

int count(const QImage& image, const ColourTest& test, QRect area = {})
{
    // A default QRect is null and stands for the whole image.
    if (area.isNull())
        area = image.rect();
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=. QRect(0, 14,
    // 32, 18) covers rows 14 to 31.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

int rowCount(const QImage& image, int y, const ColourTest& test)
{
    // A height of 1 makes top and bottom the same row.
    return count(image, test, QRect(0, y, image.width(), 1));
}

// Number of separate runs of matching pixels in one row: a dotted line has many.
int runsInRow(const QImage& image, int y, const ColourTest& test)
{
    // A run is counted at its first pixel, when a hit follows a miss. Dark, dark, clear, dark
    // gives 2; a solid line gives 1.
    int runs = 0;
    bool inside = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool hit = test(image.pixelColor(x, y));
        if (hit && !inside)
            ++runs;
        inside = hit;
    }
    return runs;
}

} // namespace

TEST(Icons, EveryResourceHasItsSizes)
{
    for (int id : kAllIds) {
        SCOPED_TRACE(id);
        const QIcon icon = LoadIconResource(id);
        // A null icon ends the whole test, as the size checks below would say nothing about it.
        ASSERT_FALSE(icon.isNull());

        // The least each icon must carry; IconSizes() may list more, and the last loop holds those
        // against the icon as well.
        std::vector<int> required = {32};
        if (id == 128)
            required = {16, 32, 48};
        else if (id == 141 || id == 142 || id == 165)
            required = {16, 32};
        const QList<QSize> available = icon.availableSizes();
        for (int size : required) {
            SCOPED_TRACE(size);
            EXPECT_TRUE(available.contains(QSize(size, size)));
            // QIcon may return a smaller pixmap than asked for, so an equal size shows that the
            // icon really has this one.
            const QPixmap pixmap = icon.pixmap(QSize(size, size));
            EXPECT_EQ(pixmap.size(), QSize(size, size));
            EXPECT_EQ(IconPixmap(id, size).size(), QSize(size, size));
            // The picture draws something: not blank and not one flat colour.
            const QImage image = render(id, size);
            // More than a twentieth of the area: above 12 pixels at size 16, 51 at 32 and 115 at
            // 48.
            EXPECT_GT(count(image, opaque), size * size / 20);
        }
        for (int size : IconSizes(id))
            EXPECT_TRUE(available.contains(QSize(size, size))) << size;
    }
}

TEST(Icons, UnknownNumbersGiveNothing)
{
    // Neighbours of the valid ranges, and 65536 + 128, which would pass for 128 if the number were
    // cut to 16 bits.
    for (int id : {-1, 0, 1, 101, 102, 127, 129, 130, 143, 160, 166, 1036, 65536 + 128}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(LoadIconResource(id).isNull());
        EXPECT_TRUE(IconPixmap(id, 32).isNull());
        EXPECT_TRUE(IconSizes(id).isEmpty());
    }
    // A valid number with a size of zero or less gives a null pixmap.
    EXPECT_TRUE(IconPixmap(134, 0).isNull());
    EXPECT_TRUE(IconPixmap(134, -16).isNull());
    // A size that is not among the standard ones is drawn on request.
    EXPECT_EQ(IconPixmap(134, 20).size(), QSize(20, 20));
}

TEST(Icons, IconIsBuiltOnceAndShared)
{
    const QIcon first = LoadIconResource(142);
    const QIcon second = LoadIconResource(142);
    // Copies of one QIcon share a cache key while icons built separately get different ones, so
    // equal keys prove the second call built nothing.
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    EXPECT_NE(first.cacheKey(), LoadIconResource(141).cacheKey());
    EXPECT_EQ(IconPixmap(142, 16).cacheKey(), IconPixmap(142, 16).cacheKey());
}

TEST(Icons, BackgroundIsTransparent)
{
    // Every picture leaves its corners clear, so the button face shows through; the application
    // icon's black face has rounded corners.
    for (int id : kAllIds) {
        for (int size : IconSizes(id)) {
            const QImage image = render(id, size);
            // Pixel indexes end at size - 1. The alpha must be exactly 0, so even a faint smoothed
            // edge in a corner fails.
            const int last = size - 1;
            for (QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
                EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << id << " at " << size;
        }
    }
}

TEST(Icons, LampCentresShowTheirColour)
{
    struct Case
    {
        int id;
        const char* what;
        std::function<bool(const QColor&)> test;
    };
    const std::vector<Case> cases = {
        {141, "grey",
         [](const QColor& c) {
             // Nearly equal channels make it grey, and the range for red rules out black and
             // white.
             return opaque(c) && std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12 &&
                    c.red() > 90 && c.red() < 240;
         }},
        {142, "green",
         [](const QColor& c) { return opaque(c) && c.green() > c.red() + 60 && c.green() > c.blue() + 60; }},
        {165, "blue",
         [](const QColor& c) { return opaque(c) && c.blue() > c.red() + 60 && c.blue() > c.green() + 40; }},
    };
    for (const Case& c : cases) {
        for (int size : {16, 32}) {
            const QImage image = render(c.id, size);
            const QColor centre = image.pixelColor(size / 2, size / 2);
            EXPECT_TRUE(c.test(centre)) << c.id << " at " << size << " should be " << c.what << ", is "
                                        << centre.name(QColor::HexArgb).toStdString();
            // Round, not square: clear towards the corner, lamp at the same distance from the edge.
            const int in = size * 3 / 32;
            // The inset is 1 at size 16 (48 / 32 rounded down) and 3 at size 32. The diagonal
            // point is about 1.4 times as far from the centre as the point on the middle row, so a
            // disc covers only the latter.
            EXPECT_EQ(image.pixelColor(in, in).alpha(), 0) << c.id << " at " << size;
            EXPECT_EQ(image.pixelColor(in, size / 2).alpha(), 255) << c.id << " at " << size;
        }
    }
    // The off lamp carries no colour at all.
    EXPECT_EQ(count(render(141, 32), isSaturated), 0);
}

TEST(Icons, PicturesHaveTheirColours)
{
    struct Case
    {
        int id;
        const char* what;
        ColourTest wanted;
        int atLeast;
        // Colours of which not a single pixel may appear.
        std::vector<ColourTest> absent;
    };
    // Numbers 138 and 128 have two rows because two colours are wanted of them; the second row
    // with its empty list adds only a minimum.
    const std::vector<Case> cases = {
        {131, "yellow", isYellow, 80, {isRed, isGreen, isBlue}},
        {134, "green", isGreen, 80, {isRed, isYellow, isBlue}},
        {135, "red", isRed, 80, {isGreen, isYellow, isBlue}},
        {162, "white", isWhite, 80, {isSaturated}},
        {138, "white", isWhite, 40, {isSaturated}},
        {138, "black", isDark, 60, {}},
        {140, "red", isRed, 120, {isGreen, isBlue, isYellow}},
        {161, "blue", isBlue, 150, {isRed, isGreen, isYellow}},
        {163, "dark lettering", isDark, 60, {isSaturated}},
        {133, "blue", isBlue, 120, {isRed, isGreen}},
        {139, "blue", isBlue, 80, {isRed, isGreen}},
        {128, "red", isRed, 60, {isGreen, isBlue}},
        {128, "black", isDark, 400, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // At size 32 there are 1024 pixels, so the largest minimum, 400, is about two fifths of
        // the picture.
        const QImage image = render(c.id, 32);
        EXPECT_GE(count(image, c.wanted), c.atLeast) << c.what;
        for (const ColourTest& absent : c.absent)
            EXPECT_EQ(count(image, absent), 0) << "unexpected colour beside " << c.what;
    }

    // The small renders keep their colours too.
    EXPECT_GE(count(render(131, 16), isYellow), 20);
    EXPECT_GE(count(render(134, 16), isGreen), 20);
    EXPECT_GE(count(render(135, 16), isRed), 20);
    EXPECT_GE(count(render(128, 16), isRed), 20);
}

TEST(Icons, CrossesSitWhereTheyShould)
{
    // The red cross fills its centre; the gear wheel has a hole there.
    EXPECT_TRUE(isRed(render(140, 32).pixelColor(16, 16)));
    EXPECT_EQ(render(161, 32).pixelColor(16, 16).alpha(), 0);

    // DQ: a red cross on top, dark letters below it and nothing red among the letters.
    const QImage dq = render(164, 32);
    // Rows 0 to 11 hold the cross and rows 14 to 31 the letters; rows 12 and 13 are left unchecked
    // as the border between them.
    EXPECT_GE(count(dq, isRed, QRect(0, 0, 32, 12)), 10);
    EXPECT_EQ(count(dq, isRed, QRect(0, 14, 32, 18)), 0);
    EXPECT_GE(count(dq, isDark, QRect(0, 14, 32, 18)), 60);
}

TEST(Icons, ArrowsPointTheRightWay)
{
    struct Case
    {
        int id;
        bool down;
        bool bar;
    };
    const std::vector<Case> cases = {{133, true, false}, {137, false, false}, {132, true, true}, {136, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QImage image = render(c.id, 32);
        // -1 means no blue row found yet; the assertion after the loop keeps it from being used as
        // a row.
        int firstBlue = -1, lastBlue = -1;
        for (int y = 0; y < 32; ++y) {
            if (rowCount(image, y, isBlue) > 0) {
                if (firstBlue < 0)
                    firstBlue = y;
                lastBlue = y;
            }
        }
        ASSERT_GE(firstBlue, 0);
        // The tip is the narrow end; the tail end is as wide as the shaft.
        const int tipRow = c.down ? lastBlue : firstBlue;
        const int tailRow = c.down ? firstBlue : lastBlue;
        // Width is counted in opaque pixels of any colour, so pixels that are not blue count as
        // part of the arrow.
        EXPECT_LE(rowCount(image, tipRow, opaque), 4);
        EXPECT_GE(rowCount(image, tailRow, opaque), 7);

        // A bar is a wide grey row beyond the tip and clear of the arrow.
        bool barBeyondTip = false, barAnywhere = false;
        for (int y = 0; y < 32; ++y) {
            if (rowCount(image, y, isNeutral) >= 20) {
                barAnywhere = true;
                // For a down arrow the bar must lie below the last blue row, for an up arrow above
                // the first one.
                barBeyondTip |= c.down ? y > lastBlue : y < firstBlue;
            }
        }
        // Without a bar both flags must be false; a wide neutral row anywhere would fail the case.
        EXPECT_EQ(barAnywhere, c.bar);
        EXPECT_EQ(barBeyondTip, c.bar);
    }

    // The resend arrow comes down onto a dotted line at the bottom.
    const QImage resend = render(139, 32);
    // Looks at the last eight rows. Four or more separate dark runs make a row dotted, which a
    // solid line with its single run is not.
    int dottedRows = 0;
    for (int y = 24; y < 32; ++y)
        dottedRows += runsInRow(resend, y, isDark) >= 4 ? 1 : 0;
    EXPECT_GE(dottedRows, 2);
}
