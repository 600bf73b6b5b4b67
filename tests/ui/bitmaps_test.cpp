// The compiled-in pictures: sizes, grounds, the colour that makes each recognisable,
// and the replaceable picture source.
#include "ui/bitmaps.h"

#include <gtest/gtest.h>

#include <QImage>

namespace kalvero {
namespace {

// True when some pixel of image is within tolerance of color.
bool HasColor(const QImage& image, const QColor& color, int tolerance = 24) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel is compared by itself and all three must fit, so (34, 194, 74) with
            // tolerance 24 accepts a red from 10 to 58. Alpha plays no part.
            if (std::abs(c.red() - color.red()) <= tolerance &&
                std::abs(c.green() - color.green()) <= tolerance &&
                std::abs(c.blue() - color.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

// Compares exactly. An image without pixels counts as plain, so the size needs its own check.
bool IsPlain(const QImage& image, const QColor& color) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != color) return false;
    return true;
}

struct PictureCase {
    int id;
    int size;
    QColor ground;
    // Decides which check runs: {} makes an invalid QColor, and the picture must then show its
    // ground colour throughout.
    QColor mark;  // invalid for a plain picture
};

// The ground is read at two opposite corners and must match exactly, while the mark may be off by
// 24 in each channel, the default of HasColor.
TEST(Bitmaps, EachPictureHasItsSizeGroundAndMark) {
    const QColor black(0, 0, 0), grey(128, 128, 128), white(255, 255, 255);
    const QColor green(34, 194, 74), yellow(255, 210, 26), red(230, 40, 40);
    const QColor blue(40, 80, 170), darkRed(170, 30, 30), warnYellow(250, 200, 20);
    const PictureCase cases[] = {
        {154, 32, black, grey}, {155, 32, black, green},  {156, 32, black, white},
        {175, 32, black, grey}, {176, 32, black, green},  {177, 32, black, white},
        {157, 32, black, {}},   {158, 32, black, yellow}, {159, 32, black, {}},
        {160, 32, black, red},  {164, 56, grey, {}},      {165, 56, grey, blue},
        {166, 56, grey, blue},  {167, 56, grey, darkRed}, {168, 56, grey, warnYellow},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.id);
        const QPixmap pixmap = LoadBitmap(c.id);
        ASSERT_FALSE(pixmap.isNull());
        const QImage image = pixmap.toImage();
        EXPECT_EQ(image.size(), QSize(c.size, c.size));
        EXPECT_EQ(image.pixelColor(0, 0), c.ground);
        EXPECT_EQ(image.pixelColor(c.size - 1, c.size - 1), c.ground);
        if (c.mark.isValid()) {
            EXPECT_TRUE(HasColor(image, c.mark));
        } else {
            EXPECT_TRUE(IsPlain(image, c.ground));
        }
    }
    // White symbols in the discs, a dark one in the triangle.
    for (int id : {165, 166, 167})
        EXPECT_TRUE(HasColor(LoadBitmap(id).toImage(), QColor(255, 255, 255), 0)) << id;
    EXPECT_TRUE(HasColor(LoadBitmap(168).toImage(), QColor(34, 34, 34), 4));
}

// Most of these numbers border the known ones: 153 and 161 enclose 154 to 160, 163 and 169 enclose
// 164 to 168, 174 and 178 enclose 175 to 177.
TEST(Bitmaps, UnknownNumbersGiveNoPicture) {
    for (int id : {0, -1, 127, 153, 161, 163, 169, 174, 178, 1000})
        EXPECT_TRUE(LoadBitmap(id).isNull()) << id;
}

TEST(Bitmaps, ProgramIconIsThere) {
    const QPixmap icon = LoadBitmap(128);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(128, 128));
    const QIcon programIcon = ProgramIcon();
    EXPECT_FALSE(programIcon.isNull());
    EXPECT_TRUE(programIcon.availableSizes().contains(QSize(128, 128)));
}

TEST(Bitmaps, LoaderCanBeReplacedAndRestored) {
    // This loader refuses a known number and answers an unknown one, so the two results show that
    // the built-in pictures are not consulted while it is set.
    SetBitmapLoader([](int id) { return id == 155 ? QPixmap() : QPixmap(3, 3); });
    EXPECT_TRUE(LoadBitmap(155).isNull());
    EXPECT_EQ(LoadBitmap(999).size(), QSize(3, 3));
    // An empty function brings the built-in pictures back. The loader outlives the test, so
    // without this later tests in the same process would get 3 by 3 pictures.
    SetBitmapLoader({});
    EXPECT_EQ(LoadBitmap(155).size(), QSize(32, 32));
    EXPECT_TRUE(LoadBitmap(999).isNull());
}

}  // namespace
}  // namespace kalvero
