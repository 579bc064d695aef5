// The suite's icon provider: every image a program asks for is there without
// any desktop theme, at every size and scale; a theme's image wins for
// freedesktop names; outlines follow a dark palette; grey and disabled looks.
#include "cIconProvider.h"
#include "cToolIcons.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmar;
using quillpad::toolicons::TToolIcon;

namespace {

// No theme at all: no search path, no fallback path, a theme name that
// names nothing.
class NoTheme : public ::testing::Test {
protected:
    void SetUp() override {
        m_paths = QIcon::themeSearchPaths();
        m_fallback = QIcon::fallbackSearchPaths();
        m_theme = QIcon::themeName();
        m_palette = QApplication::palette();
        QIcon::setThemeSearchPaths({});
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(QStringLiteral("velmar-no-theme"));
    }
    void TearDown() override {
        QApplication::setPalette(m_palette);
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setFallbackSearchPaths(m_fallback);
        QIcon::setThemeName(m_theme);
    }
    QStringList m_paths, m_fallback;
    QString m_theme;
    QPalette m_palette;
};

QImage Pixels(const QIcon &icon, int size, qreal dpr = 1.0, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(QSize(size, size), dpr, mode)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

int Opaque(const QImage &img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) >= 128;
    return n;
}

// Compared premultiplied: the colour of a nearly transparent pixel is noise.
int MaxDifference(const QImage &imageA, const QImage &imageB) {
    const QImage a = imageA.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = imageB.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

bool AllGrey(const QImage &img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qAlpha(c) && (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)))
                return false;
        }
    return true;
}

double Luma(QRgb c) {
    return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
}

// How far the icon stands out from a background of luminance `bg`: the
// alpha-weighted mean of each visible pixel's distance in luminance.
double Contrast(const QImage &img, double bg) {
    double sum = 0, weight = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            const double a = qAlpha(c) / 255.0;
            sum += a * std::abs(Luma(c) - bg);
            weight += a;
        }
    return weight > 0 ? sum / weight : 0;
}

// Share of the silhouette's edge (visible pixels next to a transparent one)
// that is near-black: an outline that vanishes on a dark window.
double DarkEdge(const QImage &img) {
    const auto visible = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < img.width() && y < img.height() &&
               qAlpha(img.pixel(x, y)) >= 128;
    };
    double dark = 0, edge = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (!visible(x, y) ||
                (visible(x - 1, y) && visible(x + 1, y) && visible(x, y - 1) && visible(x, y + 1)))
                continue;
            edge += 1;
            dark += Luma(img.pixel(x, y)) < 70;
        }
    return edge > 0 ? dark / edge : 0;
}

// Every icon name the programs' sources ask the provider for, plus the main
// window's table: a name added to a program without a drawing shows here.
QStringList NamesTheSuiteAsksFor() {
    QSet<QString> names;
    const QRegularExpression call(
        QStringLiteral(R"re(VelmarIcon\(\s*QStringLiteral\("([a-z0-9-]+)"\))re"));
    QDirIterator it(QStringLiteral(VELMAR_SOURCE_DIR "/src"), {QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = call.globalMatch(text); m.hasNext();)
            names.insert(m.next().captured(1));
    }
    for (int i = 0; i < int(TToolIcon::Count); ++i)
        names.insert(quillpad::toolicons::IconName(TToolIcon(i)));
    QStringList list = names.values();
    list.sort();
    return list;
}

const QString kDark = QStringLiteral("dark");

void SetPalette(const QString &which) {
    QPalette p = QApplication::style()->standardPalette();
    if (which == kDark) {
        p.setColor(QPalette::Window, QColor(45, 45, 48));
        p.setColor(QPalette::WindowText, QColor(230, 230, 230));
        p.setColor(QPalette::Base, QColor(30, 30, 32));
        p.setColor(QPalette::Text, QColor(230, 230, 230));
        p.setColor(QPalette::Button, QColor(53, 53, 56));
        p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    }
    QApplication::setPalette(p);
}

} // namespace

TEST_F(NoTheme, EveryIconTheSuiteAsksForIsThereAtEverySizeAndScale) {
    const QStringList names = NamesTheSuiteAsksFor();
    // The loader, the help window, the wizard and the debugger ask too: a
    // scan that found only the main window's table would prove little.
    ASSERT_GE(names.size(), int(TToolIcon::Count) + 8);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QIcon icon = VelmarIcon(name);
        ASSERT_FALSE(icon.isNull());
        for (const int size : {16, 24, 32})
            for (const qreal dpr : {1.0, 2.0}) {
                SCOPED_TRACE(size * 10 + dpr);
                const QPixmap pm = icon.pixmap(QSize(size, size), dpr);
                ASSERT_FALSE(pm.isNull());
                const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
                const int side = int(size * dpr);
                ASSERT_EQ(img.size(), QSize(side, side));
                EXPECT_GE(Opaque(img), side * side / 10);
                EXPECT_LT(Opaque(img), side * side);
            }
        // At scale 2 the image is drawn for the device pixels, not enlarged
        // from the one-to-one image.
        EXPECT_EQ(Pixels(icon, 16, 2.0), Pixels(icon, 32));
        EXPECT_NE(Pixels(icon, 16, 2.0), Pixels(icon, 16).scaled(32, 32));
    }
    EXPECT_TRUE(VelmarIcon(QStringLiteral("velmar-no-such-image")).isNull());
    EXPECT_TRUE(VelmarIcon(QStringLiteral("no-such-freedesktop-name")).isNull());
}

TEST_F(NoTheme, BundledDrawingsAreDistinctAndTheSmallCutIsItsOwn) {
    const QStringList names = BundledIconNames();
    ASSERT_GE(names.size(), int(TToolIcon::Count));
    for (const int size : {16, 24}) {
        QHash<QByteArray, QString> seen;
        for (const QString &name : names) {
            const QImage img = Pixels(VelmarIcon(name), size);
            const QByteArray bytes(reinterpret_cast<const char *>(img.constBits()),
                                   img.sizeInBytes());
            EXPECT_FALSE(seen.contains(bytes))
                << name.toStdString() << " looks like " << seen.value(bytes).toStdString();
            seen.insert(bytes, name);
        }
    }
    // The 16-pixel cut has its own drawing, not the full one made smaller.
    const QIcon save = VelmarIcon(QStringLiteral("document-save"));
    EXPECT_NE(Pixels(save, 16),
              Pixels(save, 24).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

TEST_F(NoTheme, OutlinesFollowADarkPalette) {
    for (const QString &name : BundledIconNames()) {
        SCOPED_TRACE(name.toStdString());
        SetPalette(QString());
        const QImage light = Pixels(VelmarIcon(name), 24);
        SetPalette(kDark);
        const QImage dark = Pixels(VelmarIcon(name), 24);
        const double bg = Luma(QApplication::palette().color(QPalette::Window).rgb());
        // Hardly any near-black outline left, and the picture as a whole
        // stands out from the dark window.
        EXPECT_LT(DarkEdge(dark), 0.1);
        EXPECT_GT(Contrast(dark, bg), 45);
        EXPECT_GE(Contrast(dark, bg), Contrast(light, bg)); // lifting never darkens
        EXPECT_EQ(Opaque(dark), Opaque(light));
    }
    // An outlined page: its ink turns light, its paper stays.
    SetPalette(QString());
    const QImage light = Pixels(VelmarIcon(QStringLiteral("document-new")), 24);
    SetPalette(kDark);
    const QImage dark = Pixels(VelmarIcon(QStringLiteral("document-new")), 24);
    EXPECT_NE(light, dark);
    EXPECT_LT(Luma(light.pixel(4, 22)), 100); // bottom-left outline
    EXPECT_GT(Luma(dark.pixel(4, 22)), 150);
    EXPECT_EQ(light.pixel(8, 12), dark.pixel(8, 12)); // paper
}

TEST_F(NoTheme, GreyLookAndDisabledImages) {
    for (const QString &name : BundledIconNames()) {
        SCOPED_TRACE(name.toStdString());
        const QIcon colour = VelmarIcon(name);
        const QIcon grey = VelmarIcon(name, TIconLook::Grey);
        for (const int size : {16, 24}) {
            const QImage normal = Pixels(colour, size);
            const QImage greyNormal = Pixels(grey, size);
            EXPECT_TRUE(AllGrey(greyNormal));
            EXPECT_TRUE(AllGrey(Pixels(grey, size, 1.0, QIcon::Disabled)));
            EXPECT_TRUE(AllGrey(Pixels(grey, size, 2.0, QIcon::Active)));
            EXPECT_LE(MaxDifference(greyNormal, Desaturate(normal)), 2);
            // The style makes the disabled image, different from the normal one.
            EXPECT_NE(Pixels(colour, size, 1.0, QIcon::Disabled), normal);
        }
    }
    int coloured = 0;
    for (const QString &name : BundledIconNames())
        coloured += !AllGrey(Pixels(VelmarIcon(name), 24));
    EXPECT_GE(coloured, BundledIconNames().size() - 2);
}

TEST(IconDesaturate, KeepsAlphaAndUsesLuminance) {
    QImage img(3, 2, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(255, 0, 0, 255));
    img.setPixel(1, 0, qRgba(0, 255, 0, 200));
    img.setPixel(2, 0, qRgba(0, 0, 255, 10));
    img.setPixel(0, 1, qRgba(0, 0, 0, 0));
    img.setPixel(1, 1, qRgba(128, 128, 128, 255));
    img.setPixel(2, 1, qRgba(255, 255, 255, 255));
    const QImage out = Desaturate(img);
    ASSERT_EQ(out.size(), img.size());
    EXPECT_TRUE(AllGrey(out));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(qAlpha(out.pixel(x, y)), qAlpha(img.pixel(x, y))) << x << "," << y;
    EXPECT_EQ(qRed(out.pixel(0, 0)), 76);  // 0.299 * 255
    EXPECT_EQ(qRed(out.pixel(1, 0)), 150); // 0.587 * 255
    EXPECT_EQ(qRed(out.pixel(2, 0)), 29);  // 0.114 * 255
    EXPECT_EQ(qRed(out.pixel(1, 1)), 128);
    EXPECT_EQ(qRed(out.pixel(2, 1)), 255);
}

// A theme of one image: a freedesktop name comes from it, the suite's own
// names never do, and a name it lacks falls back to the bundled drawing.
TEST_F(NoTheme, ThemeImageWinsForFreedesktopNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString theme = dir.path() + "/velmar-test-theme";
    ASSERT_TRUE(QDir().mkpath(theme + "/24x24/actions"));
    QFile index(theme + "/index.theme");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=velmar-test-theme\nDirectories=24x24/actions\n\n"
                "[24x24/actions]\nSize=24\nType=Fixed\n");
    index.close();
    QImage magenta(24, 24, QImage::Format_ARGB32);
    magenta.fill(QColor(255, 0, 255));
    ASSERT_TRUE(magenta.save(theme + "/24x24/actions/document-open.png"));
    ASSERT_TRUE(magenta.save(theme + "/24x24/actions/velmar-compile.png"));
    const QImage bundledCompile = Pixels(VelmarIcon(QStringLiteral("velmar-compile")), 24);
    const QImage bundledSave = Pixels(VelmarIcon(QStringLiteral("document-save")), 24);

    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName(QStringLiteral("velmar-test-theme"));
    EXPECT_EQ(Pixels(VelmarIcon(QStringLiteral("document-open")), 24).pixel(12, 12),
              QColor(255, 0, 255).rgb());
    EXPECT_TRUE(AllGrey(Pixels(VelmarIcon(QStringLiteral("document-open"), TIconLook::Grey), 24)));
    EXPECT_EQ(Pixels(VelmarIcon(QStringLiteral("velmar-compile")), 24), bundledCompile);
    EXPECT_EQ(Pixels(VelmarIcon(QStringLiteral("document-save")), 24), bundledSave);

    // An icon made before the theme went away follows it at the next paint.
    const QIcon open = VelmarIcon(QStringLiteral("document-open"));
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QStringLiteral("velmar-no-theme"));
    EXPECT_NE(Pixels(open, 24).pixel(12, 12), QColor(255, 0, 255).rgb());
    EXPECT_GT(Opaque(Pixels(open, 24)), 0);
}

TEST(ToolIconTable, EveryCommandHasAnImageAndOnlyCountHasNone) {
    QSet<QString> names;
    for (int i = 0; i < int(TToolIcon::Count); ++i) {
        const QString name = quillpad::toolicons::IconName(TToolIcon(i));
        EXPECT_FALSE(name.isEmpty()) << i;
        names.insert(name);
        EXPECT_FALSE(quillpad::toolicons::Icon(TToolIcon(i), false).isNull()) << i;
    }
    EXPECT_EQ(names.size(), int(TToolIcon::Count));
    EXPECT_EQ(quillpad::toolicons::IconName(TToolIcon::Open), "document-open");
    EXPECT_EQ(quillpad::toolicons::IconName(TToolIcon::ICDCompileProgram),
              "velmar-icd-compile-program");
    EXPECT_TRUE(quillpad::toolicons::IconName(TToolIcon::Count).isEmpty());
    EXPECT_TRUE(quillpad::toolicons::Icon(TToolIcon::Count, false).isNull());
}
