// The toolbar and menu images: every icon drawn, distinct, with a paler
// disabled image, a hot image, and a grey set that is truly grey.
#include "cToolIcons.h"

#include <QPixmap>
#include <QSet>
#include <gtest/gtest.h>
using namespace quillpad;

using toolicons::TToolIcon;

namespace {

// Icons are indexed 0 to Count - 1. Count itself is the out-of-range value checked by
// NamesAndOutOfRange.
constexpr int kCount = int(TToolIcon::Count);
const int kSizes[] = {16, 24};

// Draws the icon at the given size and mode. Conversion to straight-alpha ARGB32 lets qAlpha and
// qRed read plain values, and lets images of different origins compare equal.
QImage Image(TToolIcon which, int size, bool grey, QIcon::Mode mode) {
    const QIcon icon = toolicons::Icon(which, size, grey);
    return icon.pixmap(QSize(size, size), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Labels a failure. For example, the grey New icon at 16 reads "New at 16 px (grey)".
QString Where(TToolIcon which, int size, bool grey = false) {
    return QStringLiteral("%1 at %2 px%3")
        .arg(toolicons::IconName(which))
        .arg(size)
        .arg(grey ? " (grey)" : "");
}

// Counts the pixels that are at least half opaque, meaning alpha 128 or more.
int Opaque(const QImage &img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) >= 128;
    return n;
}

// Mean luminance of the visible pixels, each weighted by its alpha.
double MeanLuma(const QImage &img) {
    double sum = 0, weight = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            const double a = qAlpha(c) / 255.0;
            // Uses the standard luma weights. For example, an opaque pure red pixel adds 0.299 ×
            // 255 ≈ 76.2.
            sum += a * (0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c));
            weight += a;
        }
    // A fully transparent image has no weight, so it gives 0 rather than dividing by zero.
    return weight > 0 ? sum / weight : 0;
}

bool AllGrey(const QImage &img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            // Pixels with alpha 0 are skipped. Any other pixel must have equal red, green and
            // blue.
            if (qAlpha(c) && (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)))
                return false;
        }
    return true;
}

bool HasColour(const QImage &img) {
    return !AllGrey(img);
}

} // namespace

TEST(ToolIcons, EveryIconIsDrawnAtTheRequestedSize) {
    for (int size : kSizes)
        for (int i = 0; i < kCount; ++i) {
            const auto which = TToolIcon(i);
            const QImage img = Image(which, size, false, QIcon::Normal);
            SCOPED_TRACE(Where(which, size).toStdString());
            ASSERT_EQ(img.size(), QSize(size, size));
            // Not a blank or nearly blank image, and not a plain filled square.
            EXPECT_GE(Opaque(img), size * size / 8);
            EXPECT_LT(Opaque(img), size * size);
            // An outline and a fill at least, not a silhouette of one colour.
            QSet<QRgb> colours;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (qAlpha(img.pixel(x, y)) >= 192)
                        colours.insert(img.pixel(x, y) | 0xff000000u);
            EXPECT_GE(colours.size(), 3);
        }
}

TEST(ToolIcons, NoTwoIconsOfASetAreAlike) {
    for (int size : kSizes)
        for (bool grey : {false, true}) {
            QList<QImage> set;
            for (int i = 0; i < kCount; ++i)
                set << Image(TToolIcon(i), size, grey, QIcon::Normal);
            // Compares every pair once, in both the coloured and the grey set, at each size.
            for (int i = 0; i < kCount; ++i)
                for (int j = i + 1; j < kCount; ++j)
                    EXPECT_NE(set[i], set[j])
                        << Where(TToolIcon(i), size, grey).toStdString() << " and "
                        << Where(TToolIcon(j), size, grey).toStdString();
        }
}

TEST(ToolIcons, DisabledIsPaleAndHotDiffers) {
    for (int size : kSizes)
        for (bool grey : {false, true})
            for (int i = 0; i < kCount; ++i) {
                const auto which = TToolIcon(i);
                SCOPED_TRACE(Where(which, size, grey).toStdString());
                const QImage normal = Image(which, size, grey, QIcon::Normal);
                const QImage disabled = Image(which, size, grey, QIcon::Disabled);
                const QImage hot = Image(which, size, grey, QIcon::Active);
                ASSERT_EQ(disabled.size(), normal.size());
                ASSERT_EQ(hot.size(), normal.size());
                EXPECT_NE(disabled, normal);
                // The disabled image must be brighter than the normal one by more than 10 on the 0
                // to 255 luma scale, and it must be grey.
                EXPECT_GT(MeanLuma(disabled), MeanLuma(normal) + 10);
                EXPECT_TRUE(AllGrey(disabled));
                EXPECT_NE(hot, normal);
                EXPECT_GT(MeanLuma(hot), MeanLuma(normal));
                // The hot image keeps the shape: same visible pixels.
                EXPECT_EQ(Opaque(hot), Opaque(normal));
            }
}

TEST(ToolIcons, GreySetIsGreyInEveryMode) {
    for (int size : kSizes)
        for (int i = 0; i < kCount; ++i) {
            const auto which = TToolIcon(i);
            SCOPED_TRACE(Where(which, size, true).toStdString());
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
                EXPECT_TRUE(AllGrey(Image(which, size, true, mode))) << int(mode);
            // ...and it is the same drawing: same shape as the coloured one.
            EXPECT_EQ(Opaque(Image(which, size, true, QIcon::Normal)),
                      Opaque(Image(which, size, false, QIcon::Normal)));
        }
    // The coloured set is not grey: every pictogram has some colour.
    int coloured = 0;
    // Only the 24 px coloured images are checked here. Each one must hold at least one pixel that
    // is not grey.
    for (int i = 0; i < kCount; ++i)
        coloured += HasColour(Image(TToolIcon(i), 24, false, QIcon::Normal));
    EXPECT_EQ(coloured, kCount);
}

TEST(ToolIcons, DesaturateKeepsAlphaAndUsesLuminance) {
    QImage img(3, 2, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(255, 0, 0, 255));
    img.setPixel(1, 0, qRgba(0, 255, 0, 255));
    img.setPixel(2, 0, qRgba(0, 0, 255, 255));
    img.setPixel(0, 1, qRgba(200, 100, 50, 128));
    img.setPixel(1, 1, qRgba(10, 20, 30, 0));
    // A white pixel with alpha 7 must come out as 255, as 942 checks. Its colour must not be
    // darkened by being multiplied by its small alpha.
    img.setPixel(2, 1, qRgba(255, 255, 255, 7));
    const QImage out = toolicons::Desaturate(img);
    ASSERT_EQ(out.size(), img.size());
    EXPECT_TRUE(AllGrey(out));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(qAlpha(out.pixel(x, y)), qAlpha(img.pixel(x, y))) << x << "," << y;
    // Green reads brightest, blue darkest, as the eye sees them.
    EXPECT_GT(qRed(out.pixel(1, 0)), qRed(out.pixel(0, 0)));
    EXPECT_GT(qRed(out.pixel(0, 0)), qRed(out.pixel(2, 0)));
    EXPECT_EQ(qRed(out.pixel(2, 1)), 255);

    // A drawn icon in a premultiplied image keeps its alpha too.
    const QImage icon = toolicons::Icon(TToolIcon::Open, 24, false).pixmap(24, 24).toImage();
    const QImage grey = toolicons::Desaturate(icon);
    const QImage straight = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(qAlpha(grey.pixel(x, y)), qAlpha(straight.pixel(x, y)));
}

TEST(ToolIcons, NamesAndOutOfRange) {
    QSet<QString> names;
    for (int i = 0; i < kCount; ++i) {
        const QString name = toolicons::IconName(TToolIcon(i));
        EXPECT_FALSE(name.isEmpty()) << i;
        names.insert(name);
    }
    // The set size equals kCount only if every name differs from the others.
    EXPECT_EQ(names.size(), kCount);
    EXPECT_EQ(toolicons::IconName(TToolIcon::New), "New");
    EXPECT_EQ(toolicons::IconName(TToolIcon::ICDCompileProgram), "ICDCompileProgram");
    EXPECT_EQ(toolicons::IconName(TToolIcon::ModelBuilder), "ModelBuilder");
    // Count gets an empty name and a null icon. So does the size 0.
    EXPECT_TRUE(toolicons::IconName(TToolIcon::Count).isEmpty());
    EXPECT_TRUE(toolicons::Icon(TToolIcon::Count, 16, false).isNull());
    EXPECT_TRUE(toolicons::Icon(TToolIcon::New, 0, false).isNull());
}

TEST(ToolIcons, RepeatedRequestsShareTheBuiltIcon) {
    const QIcon a = toolicons::Icon(TToolIcon::Save, 24, true);
    const QIcon b = toolicons::Icon(TToolIcon::Save, 24, true);
    // An equal cacheKey means the same built icon came back. A change of grey or size gives a
    // different one.
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_NE(a.cacheKey(), toolicons::Icon(TToolIcon::Save, 24, false).cacheKey());
    EXPECT_NE(a.cacheKey(), toolicons::Icon(TToolIcon::Save, 16, true).cacheKey());
}
