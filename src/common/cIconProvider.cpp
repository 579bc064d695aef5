/*
 * Supplies toolbar and menu icons through a QIconEngine that decides on every request whether to
 * use the desktop theme or a bundled SVG. The bundled drawings are read from the Qt resources once
 * and cached by file name. On a dark palette their dark fill and stroke colours are lightened.
 * Results are stored in QPixmapCache under a key that covers every input, so a change of theme or
 * palette makes new entries instead of showing stale ones. The grey look and the disabled mode are
 * applied after rendering.
 */
#include "cIconProvider.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <utility>

// The drawings live in a static library: without this call the linker would
// drop their resource object from the programs.
static void InitIconResources() {
    Q_INIT_RESOURCE(velmar_icons);
}

namespace velmar {

namespace {

// Bundled drawings live under this resource path. Names with kOwnPrefix are never taken from the
// theme.
const QString kPrefix = QStringLiteral(":/velmar/icons/");
const QString kOwnPrefix = QStringLiteral("velmar-");

// On a dark window the drawings' dark inks (outlines, code lines, a chip's
// body) would vanish: each colour darker than kDarkInk is lifted to a light
// tone of its own hue (HSL lightness). Bodies that are dark by nature (a
// chip, a screen, a film strip) stay so: their outlines are lifted instead.
constexpr double kDarkInk = 0.36;
// This is the HSL lightness that a lifted ink is given.
constexpr double kLiftedInk = 0.68;
// These colours are compared as written, so the letter case has to match the SVG text.
const QStringList kDarkBodies = {QStringLiteral("#3e4452"), QStringLiteral("#242830"),
                                 QStringLiteral("#2c303a")};

// Only fill="#rrggbb" and stroke="#rrggbb" attributes are rewritten. The text between matches is
// copied as it stands. Every matched colour is written back in QColor::name() form, even when it
// is not lifted.
QByteArray LiftDarkInks(const QByteArray &svg) {
    static const QRegularExpression colour(
        QStringLiteral(R"re((fill|stroke)="(#[0-9a-fA-F]{6})")re"));
    const QString text = QString::fromUtf8(svg);
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (auto it = colour.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(at, m.capturedStart(2) - at);
        QColor c(m.captured(2));
        // For example, a dark blue of lightness 0.2 keeps its hue and saturation and is raised to
        // lightness 0.68.
        if (c.lightnessF() < kDarkInk && !kDarkBodies.contains(m.captured(2)))
            c = QColor::fromHslF(c.hslHueF(), c.hslSaturationF(), kLiftedInk);
        out += c.name();
        at = m.capturedEnd(2);
    }
    out += QStringView(text).mid(at);
    return out.toUtf8();
}

bool DarkPalette() {
    const QPalette pal = QGuiApplication::palette();
    // The Window colour's lightness is on a 0..255 scale, so below 128 counts as dark.
    return pal.color(QPalette::Window).lightness() < 128;
}

void EnsureResources() {
    // The static initialiser makes the resource registration run exactly once.
    static const bool done = [] {
        InitIconResources();
        return true;
    }();
    (void)done;
}

// The SVG text of a bundled drawing for a given pixel size: the 16-pixel cut
// below 20 pixels, else the full one. Empty when not bundled.
const QByteArray &Drawing(const QString &name, bool small) {
    // Failed reads are cached as empty arrays, so a missing file is not opened again.
    static QHash<QString, QByteArray> texts;
    const QString file = name + (small ? QStringLiteral("-16") : QString()) + ".svg";
    auto it = texts.constFind(file);
    if (it == texts.constEnd()) {
        QFile f(kPrefix + file);
        it = texts.insert(file, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    // When a size has no 16-pixel cut, the full drawing is used instead.
    if (small && it->isEmpty())
        return Drawing(name, false);
    return *it;
}

bool Bundled(const QString &name) {
    EnsureResources();
    return !Drawing(name, false).isEmpty();
}

QImage RenderDrawing(const QString &name, const QSize &size, bool dark) {
    // The drawing is centred in a square of the shorter side: at 32x24 the side is 24 and it is
    // drawn at x 4, y 0.
    const int side = std::min(size.width(), size.height());
    const QByteArray svg = dark ? LiftDarkInks(Drawing(name, side < 20)) : Drawing(name, side < 20);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // An invalid SVG, or a side of 0 or less, leaves the image transparent.
    QSvgRenderer renderer(svg);
    if (!renderer.isValid() || side <= 0)
        return img;
    QPainter p(&img);
    renderer.render(&p,
                    QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side));
    return img;
}

QPixmap StyleDisabled(const QPixmap &normal) {
    // With a QApplication the current style draws the disabled look.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QStyleOption opt;
        opt.palette = QGuiApplication::palette();
        return app->style()->generatedIconPixmap(QIcon::Disabled, normal, &opt);
    }
    // Without widgets there is no style: pale grey, half transparent.
    QImage img = Desaturate(normal.toImage());
    QImage faded(img.size(), QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    QPainter p(&faded);
    p.setOpacity(0.5);
    p.drawImage(0, 0, img);
    p.end();
    return QPixmap::fromImage(faded);
}

// Theme image or bundled drawing, looked up at every request so that a
// change of theme or palette shows at the next repaint.
class TVelmarIconEngine : public QIconEngine {
public:
    TVelmarIconEngine(QString name, TIconLook look) : m_name(std::move(name)), m_look(look) {}

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        if (size.isEmpty())
            return {};
        // A theme icon is never lifted for the dark palette, because the theme supplies its own.
        const bool themed = UseTheme();
        const bool dark = !themed && DarkPalette();
        // The theme name and the dark flag are part of the key, so a new theme or palette gets
        // fresh entries.
        const QString key = QStringLiteral("velmar-icon:%1:%2:%3x%4:%5:%6:%7:%8")
                                .arg(m_name)
                                .arg(int(m_look))
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(mode))
                                .arg(int(state))
                                .arg(themed ? QIcon::themeName() : QStringLiteral("-"))
                                .arg(dark ? 1 : 0);
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        // A disabled image starts from the normal image and is dimmed afterwards by StyleDisabled.
        const QIcon::Mode base = mode == QIcon::Disabled ? QIcon::Normal : mode;
        QImage img = themed ? QIcon::fromTheme(m_name).pixmap(size, 1.0, base, state).toImage()
                            : RenderDrawing(m_name, size, dark);
        // The grey look is applied before dimming, so a disabled grey icon is grey first and then
        // faded.
        if (m_look == TIconLook::Grey)
            img = Desaturate(img);
        pm = QPixmap::fromImage(img);
        if (mode == QIcon::Disabled)
            pm = StyleDisabled(pm);
        QPixmapCache::insert(key, pm);
        return pm;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The size is in device pixels: a 16x16 rect at ratio 2 asks for 32x32, which also picks
        // the full drawing rather than the 16-pixel cut.
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, pm);
    }

    // The drawings are vector images, so every requested size is reported as available exactly.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }

    QIconEngine *clone() const override { return new TVelmarIconEngine(m_name, m_look); }
    QString key() const override { return QStringLiteral("velmar"); }
    QString iconName() override { return m_name; }
    // The answer is worked out again on each call, so it follows the current theme.
    bool isNull() override { return !UseTheme() && !Bundled(m_name); }

private:
    bool UseTheme() const { return !m_name.startsWith(kOwnPrefix) && QIcon::hasThemeIcon(m_name); }

    QString m_name;
    TIconLook m_look;
};

} // namespace

QIcon VelmarIcon(const QString &name, TIconLook look) {
    EnsureResources();
    const bool own = name.startsWith(kOwnPrefix);
    // An own-prefix name needs a bundled drawing. Any other name needs a bundled drawing or a
    // theme icon.
    if (!Bundled(name) && (own || !QIcon::hasThemeIcon(name)))
        return {};
    return QIcon(new TVelmarIconEngine(name, look));
}

QStringList BundledIconNames() {
    EnsureResources();
    QStringList names;
    for (const QString &file : QDir(kPrefix).entryList({QStringLiteral("*.svg")}, QDir::Files)) {
        // The 16-pixel cuts are variants of another drawing, so they are left out. The ".svg"
        // ending is removed from each name.
        if (!file.endsWith(QLatin1String("-16.svg")))
            names << file.chopped(4);
    }
    return names;
}

QImage Desaturate(const QImage &image) {
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            // The integer weights add up to 1000, and the +500 rounds the result. Pure red gives
            // (255·299 + 500) / 1000 = 76.
            const int g = (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114 + 500) / 1000;
            line[x] = qRgba(g, g, g, qAlpha(c));
        }
    }
    return img;
}

} // namespace velmar
