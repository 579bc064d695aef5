#include "cToolIcons.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

namespace quillpad {

namespace toolicons {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One palette for the whole set.
const QColor kInk(52, 60, 74); // outlines of paper and boxes
const QColor kPaper(255, 255, 255);
const QColor kEar(214, 222, 232);  // folded corner of a page
const QColor kText(128, 140, 158); // text lines on paper
const QColor kFolder(246, 198, 78);
const QColor kFolderBack(226, 168, 48);
const QColor kFolderInk(160, 110, 20);
const QColor kGreen(60, 170, 76);
const QColor kGreenInk(26, 108, 40);
const QColor kRed(224, 62, 50);
const QColor kRedInk(148, 30, 22);
const QColor kBlue(54, 122, 216);
const QColor kBlueInk(28, 74, 148);
const QColor kGlass(196, 226, 252);
const QColor kOrange(248, 164, 34);
const QColor kOrangeInk(176, 98, 10);
const QColor kChip(62, 68, 82);
const QColor kPin(148, 156, 170);
const QColor kSteel(160, 168, 180);
const QColor kSteelInk(88, 96, 110);
const QColor kWood(168, 112, 62);
const QColor kWoodInk(106, 64, 28);
const QColor kBug(196, 84, 34);

// Drawing surface of one image. Shapes are given on a 16-unit grid; `f`
// turns units into pixels. Boxes are snapped to whole pixels so that their
// edges stay sharp at both sizes; curves rely on antialiasing.
struct TArt {
    QPainter &g;
    int n;
    double f;
    bool small;

    QPointF P(double x, double y) const { return {x * f, y * f}; }
    int S(double v) const { return int(std::lround(v * f)); }
    QRect R(double x0, double y0, double x1, double y1) const {
        return QRect(QPoint(S(x0), S(y0)), QPoint(S(x1) - 1, S(y1) - 1));
    }
    // The centre of the pixel at grid point (x, y): one-pixel lines through
    // such points stay sharp.
    QPointF Q(double x, double y) const { return {S(x) + 0.5, S(y) + 0.5}; }
    QRectF RF(double x0, double y0, double x1, double y1) const { return {P(x0, y0), P(x1, y1)}; }
    // Stroke width: `w` units, never below one pixel.
    double W(double w) const { return std::max(1.0, w * f); }

    // Flat colour at 16 pixels; a soft top-down shading at 24.
    QBrush Fill(const QColor &c, const QRectF &box) const {
        if (small)
            return QBrush(c);
        QLinearGradient grad(box.topLeft(), box.bottomLeft());
        grad.setColorAt(0, c.lighter(116));
        grad.setColorAt(1, c.darker(104));
        return QBrush(grad);
    }

    // A filled shape with a one-pixel outline.
    void Shape(const QPainterPath &path, const QColor &fill, const QColor &ink) const {
        g.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        g.setBrush(Fill(fill, path.boundingRect()));
        g.drawPath(path);
    }

    // A pixel-exact box with a one-pixel outline.
    void Box(const QRect &r, const QColor &fill, const QColor &ink) const {
        g.fillRect(r, ink);
        const QRect in = r.adjusted(1, 1, -1, -1);
        if (in.isValid())
            g.fillRect(in, Fill(fill, in));
    }

    // A thick stroke turned into an outlined shape, optionally joined with
    // an arrow head, so that arrows read as one solid piece.
    void Bar(const QPainterPath &line, double width, const QColor &fill, const QColor &ink,
             const QPolygonF &head = {}, Qt::PenCapStyle cap = Qt::FlatCap) const {
        QPainterPathStroker st;
        st.setWidth(width);
        st.setCapStyle(cap);
        st.setJoinStyle(Qt::RoundJoin);
        QPainterPath shape = st.createStroke(line);
        if (!head.isEmpty()) {
            QPainterPath h;
            h.addPolygon(head);
            h.closeSubpath();
            shape = shape.united(h);
        }
        shape.setFillRule(Qt::WindingFill);
        Shape(shape.simplified(), fill, ink);
    }

    // A horizontal line of text: one pixel thick at 16, two at 24.
    void TextLine(double x0, double x1, double y, const QColor &c = kText) const {
        const int top = S(y);
        g.fillRect(QRect(S(x0), top, S(x1) - S(x0), small ? 1 : 2), c);
    }

    QPolygonF Poly(std::initializer_list<QPointF> units) const {
        QPolygonF p;
        for (const QPointF &u : units)
            p << P(u.x(), u.y());
        return p;
    }
};

// ---- Shared pictograms -------------------------------------------------------------

// A sheet of paper with a folded top-right corner and optional text lines.
void Page(const TArt &a, double x0, double y0, double x1, double y1, int lines) {
    const double ear = a.small ? 4 : 6; // pixels
    const double l = a.S(x0) + 0.5, t = a.S(y0) + 0.5, r = a.S(x1) - 0.5, b = a.S(y1) - 0.5;
    QPainterPath sheet;
    sheet.moveTo(l, t);
    sheet.lineTo(r - ear, t);
    sheet.lineTo(r, t + ear);
    sheet.lineTo(r, b);
    sheet.lineTo(l, b);
    sheet.closeSubpath();
    a.g.setPen(QPen(kInk, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    a.g.setBrush(a.small ? QBrush(kPaper) : a.Fill(QColor(248, 250, 253), sheet.boundingRect()));
    a.g.drawPath(sheet);
    QPainterPath fold;
    fold.moveTo(r - ear, t);
    fold.lineTo(r - ear, t + ear);
    fold.lineTo(r, t + ear);
    fold.closeSubpath();
    a.g.setBrush(kEar);
    a.g.drawPath(fold);
    // Text lines fill the sheet below the fold, evenly spaced.
    if (lines > 0) {
        const int pitch = a.small ? 2 : 3;
        const int firstY = int(t + ear) + pitch;
        const int left = int(l) + (a.small ? 2 : 3);
        const int right = int(r) - (a.small ? 1 : 2);
        for (int i = 0; i < lines; ++i) {
            const int y = firstY + i * pitch;
            if (y > b - pitch + 0.5)
                break;
            const int w = (i % 3 == 2) ? (right - left) * 2 / 3 : right - left;
            a.g.fillRect(QRect(left, y, w, 1), kText);
        }
    }
}

void Folder(const TArt &a, double x0, double y0, double x1, double y1) {
    const double h = y1 - y0, tab = x0 + (x1 - x0) * 0.38;
    QPainterPath back;
    back.moveTo(a.Q(x0, y0 + 1));
    back.lineTo(a.Q(tab, y0 + 1));
    back.lineTo(a.Q(tab + 1.5, y0 + 2.5));
    back.lineTo(a.Q(x1 - 1, y0 + 2.5));
    back.lineTo(a.Q(x1 - 1, y1));
    back.lineTo(a.Q(x0, y1));
    back.closeSubpath();
    a.Shape(back, kFolderBack, kFolderInk);
    if (!a.small) {
        // A sheet peeking out of the open folder.
        a.g.fillRect(QRect(a.Q(x0 + 2, y0 + h * 0.3).toPoint(), a.Q(x1 - 3, y1 - 2).toPoint()),
                     kPaper);
        a.TextLine(x0 + 3, x1 - 4, y0 + h * 0.3 + 1.4);
    }
    QPainterPath front;
    front.moveTo(a.Q(x0 + 2.5, y0 + h * 0.42));
    front.lineTo(a.Q(x1 + 0.4, y0 + h * 0.42));
    front.lineTo(a.Q(x1 - 1.8, y1));
    front.lineTo(a.Q(x0, y1));
    front.closeSubpath();
    a.Shape(front, kFolder, kFolderInk);
}

void Floppy(const TArt &a, double x0, double y0, double size) {
    const double k = size / 12.0;
    const QRect body = a.R(x0, y0, x0 + size, y0 + size);
    a.Box(body, kBlue, kBlueInk);
    // Metal shutter at the top, label at the bottom.
    const QRect shutter = a.R(x0 + 3 * k, y0, x0 + 9 * k, y0 + 4.5 * k);
    a.Box(shutter.adjusted(0, 0, 0, 0), kSteel, kSteelInk);
    a.g.fillRect(QRect(shutter.right() - std::max(2, shutter.width() / 3), shutter.top() + 2,
                       std::max(1, shutter.width() / 5), std::max(1, shutter.height() - 3)),
                 kSteelInk);
    const QRect label = a.R(x0 + 2 * k, y0 + 6.5 * k, x0 + 10 * k, y0 + size);
    a.Box(label, kPaper, kBlueInk);
    if (!a.small && label.height() > 5)
        for (int y = label.top() + 3; y < label.bottom() - 1; y += 3)
            a.g.fillRect(QRect(label.left() + 2, y, label.width() - 4, 1), kText);
}

// A microcontroller seen from above: dark body with pins on two sides.
void Chip(const TArt &a, double x0, double y0, double x1, double y1) {
    const QRect body = a.R(x0, y0, x1, y1);
    const int pins = a.small ? 4 : 5;
    const int pinW = a.small ? 1 : 2, pinH = a.small ? 2 : 3;
    const double step = double(body.width() - 2) / pins;
    for (int i = 0; i < pins; ++i) {
        const int x = body.left() + 1 + int(std::lround(step * (i + 0.5) - pinW / 2.0));
        a.g.fillRect(QRect(x, body.top() - pinH, pinW, pinH), kPin);
        a.g.fillRect(QRect(x, body.bottom() + 1, pinW, pinH), kPin);
    }
    a.Box(body, kChip, QColor(34, 38, 46));
    if (!a.small) {
        // Top face highlight and the pin-1 mark.
        a.g.fillRect(QRect(body.left() + 1, body.top() + 1, body.width() - 2, 1),
                     QColor(104, 112, 128));
        a.g.setPen(Qt::NoPen);
        a.g.setBrush(QColor(120, 128, 142));
        a.g.drawEllipse(QPointF(body.left() + 3.5, body.bottom() - 2.5), 1.3, 1.3);
    } else {
        a.g.fillRect(QRect(body.left() + 2, body.bottom() - 2, 1, 1), QColor(130, 138, 152));
    }
}

void Gear(const TArt &a, double cx, double cy, double r, const QColor &fill, const QColor &ink) {
    const int teeth = a.small ? 6 : 8;
    const double ro = r * a.f, ri = r * a.f * 0.72;
    const QPointF c = a.P(cx, cy);
    QPolygonF poly;
    for (int i = 0; i < teeth * 4; ++i) {
        const double ang = (i - 0.5) * kPi * 2 / (teeth * 4);
        const double rad = (i % 4 == 0 || i % 4 == 1) ? ro : ri;
        poly << c + QPointF(std::cos(ang) * rad, std::sin(ang) * rad);
    }
    QPainterPath p;
    p.addPolygon(poly);
    p.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, ri * 0.42, ri * 0.42);
    a.Shape(p.subtracted(hole), fill, ink);
}

void Bolt(const TArt &a, double x0, double y0, double w, double h) {
    auto pt = [&](double u, double v) { return a.P(x0 + u * w, y0 + v * h); };
    QPolygonF poly;
    poly << pt(0.62, 0) << pt(0.08, 0.58) << pt(0.44, 0.58) << pt(0.26, 1) << pt(0.92, 0.38)
         << pt(0.56, 0.38) << pt(0.84, 0);
    QPainterPath p;
    p.addPolygon(poly);
    p.closeSubpath();
    a.Shape(p, kOrange, kOrangeInk);
}

// A beetle: the badge of the debugging builds.
void Bug(const TArt &a, double cx, double cy, double r) {
    const QPointF c = a.P(cx, cy);
    const double rx = r * a.f * 0.62, ry = r * a.f * 0.78;
    a.g.setPen(QPen(QColor(60, 30, 16), a.small ? 1.0 : 1.2, Qt::SolidLine, Qt::RoundCap));
    for (int side : {-1, 1})
        for (int i = -1; i <= 1; ++i) {
            const QPointF from = c + QPointF(side * rx * 0.6, i * ry * 0.5 + ry * 0.1);
            const QPointF to = c + QPointF(side * (rx + r * a.f * 0.35),
                                           i * ry * 0.62 + ry * 0.1 + i * r * a.f * 0.1);
            a.g.drawLine(from, to);
        }
    QPainterPath head;
    head.addEllipse(c + QPointF(0, -ry * 0.95), rx * 0.55, rx * 0.5);
    a.Shape(head, QColor(70, 40, 24), QColor(50, 26, 14));
    QPainterPath body;
    body.addEllipse(c + QPointF(0, ry * 0.1), rx, ry * 0.9);
    a.Shape(body, kBug, QColor(110, 40, 12));
    a.g.setPen(QPen(QColor(110, 40, 12), 1.0));
    a.g.drawLine(c + QPointF(0, -ry * 0.6), c + QPointF(0, ry * 0.95));
}

void Magnifier(const TArt &a, double cx, double cy, double r, double handle) {
    const QPointF c = a.P(cx, cy);
    const double d = r * 0.7071;
    QPainterPath grip;
    grip.moveTo(a.P(cx + d, cy + d));
    grip.lineTo(a.P(cx + d + handle, cy + d + handle));
    a.Bar(grip, a.W(a.small ? 2.4 : 2.3), kWood, kWoodInk, {}, Qt::RoundCap);
    QPainterPath ring;
    ring.addEllipse(c, r * a.f, r * a.f);
    QPainterPathStroker st;
    st.setWidth(a.small ? 1.6 : 2.6);
    QPainterPath rim = st.createStroke(ring);
    QRadialGradient glass(c - QPointF(r * a.f * 0.3, r * a.f * 0.3), r * a.f * 1.2);
    glass.setColorAt(0, QColor(255, 255, 255, 240));
    glass.setColorAt(1, QColor(kGlass.red(), kGlass.green(), kGlass.blue(), 220));
    a.g.setPen(Qt::NoPen);
    a.g.setBrush(a.small ? QBrush(QColor(210, 234, 252, 235)) : QBrush(glass));
    a.g.drawEllipse(c, r * a.f, r * a.f);
    a.g.setPen(QPen(kSteelInk, 1.0));
    a.g.setBrush(kSteel);
    a.g.drawPath(rim.simplified());
}

QPolygonF Head(const TArt &a, QPointF tip, QPointF dir, double len, double half) {
    const double l = std::hypot(dir.x(), dir.y());
    const QPointF u(dir.x() / l, dir.y() / l), nrm(-u.y(), u.x());
    const QPointF t = a.P(tip.x(), tip.y());
    const QPointF base = t - u * len * a.f;
    return QPolygonF({t, base + nrm * half * a.f, base - nrm * half * a.f});
}

// Straight arrow from (x0,y0) to its tip (x1,y1).
void Arrow(const TArt &a, double x0, double y0, double x1, double y1, double width,
           const QColor &fill, const QColor &ink) {
    const QPointF dir(x1 - x0, y1 - y0);
    const double headLen = a.small ? 3.4 : 3.2;
    const double l = std::hypot(dir.x(), dir.y());
    QPainterPath shaft;
    shaft.moveTo(a.P(x0, y0));
    shaft.lineTo(a.P(x1 - dir.x() / l * (headLen - 0.3), y1 - dir.y() / l * (headLen - 0.3)));
    a.Bar(shaft, a.W(width), fill, ink, Head(a, {x1, y1}, dir, headLen, width * 1.35));
}

void RoundBadge(const TArt &a, double cx, double cy, double r, const QColor &fill,
                const QColor &ink) {
    const QPointF c = a.P(cx, cy);
    QPainterPath p;
    p.addEllipse(c, r * a.f - 0.5, r * a.f - 0.5);
    a.g.setPen(QPen(ink, 1.0));
    if (a.small) {
        a.g.setBrush(fill);
    } else {
        QRadialGradient grad(c - QPointF(r * a.f * 0.35, r * a.f * 0.4), r * a.f * 1.5);
        grad.setColorAt(0, fill.lighter(135));
        grad.setColorAt(1, fill.darker(108));
        a.g.setBrush(grad);
    }
    a.g.drawPath(p);
}

// A white "i" in a round blue sign, drawn as a dot and a bar.
void InfoSign(const TArt &a, double cx, double cy, double r) {
    RoundBadge(a, cx, cy, r, kBlue, kBlueInk);
    a.g.setPen(Qt::NoPen);
    a.g.setBrush(Qt::white);
    const double s = r / 7.0;
    const double bw = (a.small || r < 5) ? 2.0 : 4.0; // whole pixels either side of the centre
    const double dot = std::max(bw * 0.6, 1.05 * s * a.f);
    a.g.drawEllipse(a.P(cx, cy - 3.4 * s), dot, dot);
    a.g.drawRoundedRect(
        QRectF(a.P(cx, cy - 1.3 * s).x() - bw / 2, a.P(cx, cy - 1.3 * s).y(), bw, 5.6 * s * a.f),
        bw / 3, bw / 3);
}

void Star(const TArt &a, double cx, double cy, double r, double inner) {
    QPolygonF p;
    for (int i = 0; i < 8; ++i) {
        const double ang = -kPi / 2 + i * kPi / 4;
        const double rad = (i % 2 ? inner : r) * a.f;
        p << a.P(cx, cy) + QPointF(std::cos(ang) * rad, std::sin(ang) * rad);
    }
    QPainterPath path;
    path.addPolygon(p);
    path.closeSubpath();
    a.Shape(path, QColor(255, 214, 40), kOrangeInk);
}

// Lines of text with the given left edges, used by indent, comment and step.
void TextBlock(const TArt &a, std::initializer_list<std::pair<double, double>> rows, double y0,
               double pitch, const QColor &c) {
    double y = y0;
    for (const auto &[x0, x1] : rows) {
        const int top = a.S(y);
        a.g.fillRect(QRect(a.S(x0), top, a.S(x1) - a.S(x0), a.small ? 1 : 2), c);
        y += pitch;
    }
}

const QColor kCode(70, 80, 96);

// ---- The images ---------------------------------------------------------------------

void DrawUndo(const TArt &a, bool mirror) {
    if (mirror)
        a.g.setTransform(QTransform(-1, 0, 0, 1, a.n, 0));
    QPainterPath curve;
    curve.moveTo(a.P(13.2, 13.5));
    curve.cubicTo(a.P(14.6, 8.2), a.P(11.5, 5.6), a.P(6.4, 5.6));
    a.Bar(curve, a.W(2.4), kBlue, kBlueInk, Head(a, {1.3, 5.6}, {-1, 0}, 5.2, 3.8));
    a.g.resetTransform();
}

void DrawChipFamily(const TArt &a, bool bolt, int badge /*0 none, 1 gear, 2 bug, 3 load arrow*/,
                    bool loadArrow) {
    Chip(a, 0.5, 5.5, 11.5, 13.5);
    if (bolt)
        Bolt(a, 8.6, 0.2, 7, 8.4);
    if (loadArrow)
        Arrow(a, 12.2, 0.6, 12.2, 8.2, a.small ? 2.2 : 2.0, kGreen, kGreenInk);
    if (badge == 1)
        Gear(a, 12, 12, 4, QColor(88, 140, 214), kBlueInk);
    else if (badge == 2)
        Bug(a, 12.3, 12, 4);
}

void Draw(TToolIcon which, const TArt &a) {
    QPainter &g = a.g;
    switch (which) {
    case TToolIcon::New:
        Page(a, 2, 1, 13, 15, 0);
        Star(a, 12, 4, a.small ? 3.8 : 3.6, a.small ? 1.3 : 1.2);
        break;
    case TToolIcon::Open:
        Folder(a, 0, 2, 15, 14);
        break;
    case TToolIcon::Save:
        Floppy(a, 1.5, 1.5, 13);
        break;
    case TToolIcon::SaveAll:
        Floppy(a, 5, 0.5, 10.5);
        Floppy(a, 0.5, 5, 10.5);
        break;
    case TToolIcon::Cut: {
        g.setPen(Qt::NoPen);
        for (int side : {-1, 1}) {
            QPainterPath blade;
            blade.moveTo(a.P(8 - side * 3.0, 10.4));
            blade.lineTo(a.P(8 + side * 2.8, 0.8));
            a.Bar(blade, a.W(a.small ? 2.0 : 1.8), QColor(168, 178, 192), QColor(62, 70, 84), {},
                  Qt::RoundCap);
        }
        g.setBrush(kSteelInk);
        g.drawEllipse(a.P(8, 5.9), a.small ? 0.9 : 1.1, a.small ? 0.9 : 1.1);
        for (int side : {-1, 1}) {
            QPainterPath ring;
            ring.addEllipse(a.P(8 + side * 3.7, 12.4), 2.4 * a.f, 2.4 * a.f);
            a.Bar(ring, a.W(a.small ? 1.6 : 1.4), kRed, kRedInk);
        }
        break;
    }
    case TToolIcon::Copy:
        Page(a, 1, 1, 10.5, 12, 3);
        Page(a, 5.5, 4, 15, 15.5, 3);
        break;
    case TToolIcon::Paste: {
        a.Box(a.R(1.5, 2.5, 12, 15), kWood, kWoodInk);
        a.Box(a.R(4.5, 1, 9, 4.5), kSteel, kSteelInk);
        Page(a, 6.5, 6, 15, 15.5, 3);
        break;
    }
    case TToolIcon::Delete: {
        QPainterPath x;
        x.moveTo(a.P(3.2, 3.2));
        x.lineTo(a.P(12.8, 12.8));
        x.moveTo(a.P(12.8, 3.2));
        x.lineTo(a.P(3.2, 12.8));
        a.Bar(x, a.W(a.small ? 2.6 : 2.4), kRed, kRedInk, {}, Qt::RoundCap);
        break;
    }
    case TToolIcon::Undo:
        DrawUndo(a, false);
        break;
    case TToolIcon::Redo:
        DrawUndo(a, true);
        break;
    case TToolIcon::Print: {
        a.Box(a.R(4, 0.5, 12, 7), kPaper, kInk);
        a.Box(a.R(1, 5.5, 15, 12.5), kSteel, kSteelInk);
        a.g.fillRect(a.R(3, 9.5, 13, 10.5), kSteelInk);
        a.Box(a.R(4, 10, 12, 15.5), kPaper, kInk);
        if (!a.small)
            a.TextLine(5.3, 10.6, 12.3);
        g.setPen(Qt::NoPen);
        g.setBrush(kGreen);
        g.drawEllipse(a.P(13, 7.6), a.small ? 0.8 : 1.0, a.small ? 0.8 : 1.0);
        break;
    }
    case TToolIcon::PrintPreview:
        Page(a, 1, 0.5, 11.5, 15, 4);
        Magnifier(a, 9.2, 9, 3.6, 3.4);
        break;
    case TToolIcon::Find:
        Magnifier(a, 6.4, 6.4, 4.8, 4.8);
        break;
    case TToolIcon::Replace: {
        // "A" in ink becomes "B" in blue.
        const double lw = a.small ? 1.0 : 2.0;
        QPainterPath letterA;
        letterA.moveTo(a.P(0.4, 12));
        letterA.lineTo(a.P(3.2, 3.5));
        letterA.lineTo(a.P(6.0, 12));
        const double bar = a.small ? a.Q(0, 8.8).y() : a.S(8.8);
        letterA.moveTo(a.P(1.5, 0).x(), bar);
        letterA.lineTo(a.P(4.9, 0).x(), bar);
        g.setBrush(Qt::NoBrush);
        g.setPen(QPen(kCode, lw, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        g.drawPath(letterA);
        // The straight strokes of the B run through pixel centres.
        // (A one-pixel line is centred in a pixel, a two-pixel one on a pixel edge.)
        auto C = [&](double x, double y) {
            return a.small ? a.Q(x, y) : a.Q(x, y) + QPointF(0.5, 0.5);
        };
        const QPointF tl = C(10.5, 4), ml = C(10.5, 7.8), bl = C(10.5, 11.6);
        const double bump = 2.6 * a.f, bump2 = 3.0 * a.f;
        QPainterPath letterB;
        letterB.moveTo(bl);
        letterB.lineTo(tl);
        letterB.lineTo(tl + QPointF(bump, 0));
        letterB.cubicTo(tl + QPointF(bump + 2.3 * a.f, 0), ml + QPointF(bump + 2.3 * a.f, 0),
                        ml + QPointF(bump, 0));
        letterB.lineTo(ml);
        letterB.moveTo(ml + QPointF(bump, 0));
        letterB.cubicTo(ml + QPointF(bump2 + 2.4 * a.f, 0), bl + QPointF(bump2 + 2.4 * a.f, 0),
                        bl + QPointF(bump2, 0));
        letterB.lineTo(bl - QPointF(lw / 2, 0));
        g.setPen(QPen(kBlue, lw, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        g.drawPath(letterB);
        Arrow(a, 4.6, a.small ? 14 : 14 - 1 / 3.0, 11.8, a.small ? 14 : 14 - 1 / 3.0, 2.0, kGreen,
              kGreenInk);
        break;
    }
    case TToolIcon::FindNext:
        Magnifier(a, 9.4, 5.6, 4.4, 2.0);
        Arrow(a, 0.4, 13.4, 10.6, 13.4, a.small ? 2.0 : 1.8, kGreen, kGreenInk);
        break;
    case TToolIcon::Indent:
    case TToolIcon::Outdent: {
        const bool in = which == TToolIcon::Indent;
        const double p = a.small ? 3 : 3.05;
        TextBlock(a, {{1, 15}, {7.5, 15}, {7.5, 15}, {7.5, 13}, {1, 15}}, 1.5, p, kCode);
        const double y = a.small ? 8 : 8 - 1 / 3.0; // shaft on whole pixels
        if (in)
            Arrow(a, 0.4, y, 6.6, y, 2.0, kBlue, kBlueInk);
        else
            Arrow(a, 6.6, y, 0.4, y, 2.0, kBlue, kBlueInk);
        break;
    }
    case TToolIcon::Comment:
    case TToolIcon::Uncomment: {
        const double p = 3;
        TextBlock(a, {{8, 15}, {8, 14}, {8, 15}, {1, 15}, {1, 12}}, 1.5, p, kCode);
        QPainterPath tick;
        tick.addEllipse(a.P(4, 3.6), 2.3 * a.f, 2.3 * a.f);
        QPainterPath tail;
        tail.moveTo(a.P(5.9, 4.6));
        tail.cubicTo(a.P(6.1, 7), a.P(4.6, 8.6), a.P(2.4, 9.2));
        tail.cubicTo(a.P(3.4, 8.2), a.P(3.6, 7.2), a.P(3.3, 5.8));
        tail.closeSubpath();
        QPainterPath quote = tick.united(tail).simplified();
        a.Shape(quote, kGreen, kGreenInk);
        if (which == TToolIcon::Uncomment) {
            QPainterPath strike;
            strike.moveTo(a.P(0.8, 9.6));
            strike.lineTo(a.P(7.4, 0.8));
            if (a.small) {
                // An outlined bar would swallow the quote mark at this size.
                g.setPen(QPen(QColor(200, 36, 28), 1.5, Qt::SolidLine, Qt::RoundCap));
                g.drawPath(strike);
            } else {
                a.Bar(strike, a.W(1.3), kRed, kRedInk, {}, Qt::RoundCap);
            }
        }
        break;
    }
    case TToolIcon::Compile:
        DrawChipFamily(a, false, 1, false);
        break;
    case TToolIcon::CompileProgram:
        DrawChipFamily(a, true, 1, false);
        break;
    case TToolIcon::Program:
        DrawChipFamily(a, true, 0, false);
        break;
    case TToolIcon::ICDCompile:
        DrawChipFamily(a, false, 2, false);
        break;
    case TToolIcon::ICDCompileProgram:
        DrawChipFamily(a, true, 2, false);
        break;
    case TToolIcon::Loader:
        DrawChipFamily(a, false, 0, true);
        break;
    case TToolIcon::Information:
        InfoSign(a, 8, 8, 7.3);
        break;
    case TToolIcon::Run: {
        QPainterPath play;
        play.moveTo(a.P(3.5, 1.8));
        play.lineTo(a.P(13.8, 8));
        play.lineTo(a.P(3.5, 14.2));
        play.closeSubpath();
        a.Shape(play, kGreen, kGreenInk);
        break;
    }
    case TToolIcon::Stop: {
        QPainterPath sq;
        sq.addRoundedRect(QRectF(a.S(2.5) + 0.5, a.S(2.5) + 0.5, a.S(11), a.S(11)),
                          a.small ? 1.5 : 2, a.small ? 1.5 : 2);
        a.Shape(sq, kRed, kRedInk);
        break;
    }
    case TToolIcon::Pause: {
        for (double x : {3.0, 9.5}) {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(a.S(x) + 0.5, a.S(2.5) + 0.5, a.S(3.5), a.S(11)), 1, 1);
            a.Shape(bar, kBlue, kBlueInk);
        }
        break;
    }
    case TToolIcon::Step: {
        // Stepping over a statement: the arrow jumps the line on the left.
        TextBlock(a, {{0.5, 8}, {0.5, 6}}, 11, 3.2, kCode);
        QPainterPath hop;
        hop.moveTo(a.P(2.2, 9.2));
        hop.cubicTo(a.P(2.2, 2.2), a.P(12.3, 0.8), a.P(12.3, 9.4));
        a.Bar(hop, a.W(a.small ? 1.8 : 1.7), kBlue, kBlueInk,
              Head(a, {12.3, 15.2}, {0, 1}, 5.0, 3.2));
        break;
    }
    case TToolIcon::Breakpoint: {
        const QPointF c = a.P(8, 8);
        const double r = 6.3 * a.f - 0.5;
        QRadialGradient grad(c - QPointF(r * 0.35, r * 0.4), r * 1.5);
        grad.setColorAt(0, QColor(255, 140, 120));
        grad.setColorAt(1, QColor(200, 36, 28));
        g.setPen(QPen(kRedInk, 1.0));
        g.setBrush(a.small ? QBrush(kRed) : QBrush(grad));
        g.drawEllipse(c, r, r);
        if (a.small) {
            g.setPen(Qt::NoPen);
            g.setBrush(QColor(255, 170, 160));
            g.drawEllipse(a.P(6.3, 6.3), 1.2, 1.2);
        }
        break;
    }
    case TToolIcon::Animate: {
        const QRect strip = a.R(0.5, 2.5, 15.5, 13.5);
        g.fillRect(strip, QColor(44, 48, 58));
        const int hole = a.small ? 1 : 2;
        const int pitch = a.small ? 3 : 4;
        for (int x = strip.left() + (a.small ? 1 : 2); x + hole <= strip.right(); x += pitch) {
            g.fillRect(QRect(x, strip.top() + 1, hole, hole), QColor(230, 234, 240));
            g.fillRect(QRect(x, strip.bottom() - hole, hole, hole), QColor(230, 234, 240));
        }
        const QRect frame(strip.left() + 1, strip.top() + hole + 2, strip.width() - 2,
                          strip.height() - 2 * hole - 4);
        g.fillRect(frame, a.Fill(kGlass, frame));
        QPainterPath play;
        play.moveTo(frame.left() + frame.width() * 0.36, frame.top() + 0.5);
        play.lineTo(frame.left() + frame.width() * 0.68, frame.center().y() + 0.5);
        play.lineTo(frame.left() + frame.width() * 0.36, frame.bottom() + 0.5);
        play.closeSubpath();
        a.Shape(play, kGreen, kGreenInk);
        break;
    }
    case TToolIcon::Explorer: {
        g.fillRect(a.R(3, 5, 4, 13.5), kSteelInk);
        g.fillRect(a.R(3, 8.5, 7, 9.5), kSteelInk);
        g.fillRect(a.R(3, 12.5, 7, 13.5), kSteelInk);
        a.Box(a.R(0.5, 0.5, 7, 5.5), kFolder, kFolderInk);
        a.Box(a.R(6.5, 7, 10.5, 11), kBlue, kBlueInk);
        a.Box(a.R(6.5, 11, 10.5, 15), kGreen, kGreenInk);
        a.TextLine(8.5, 15.5, 2.5, kCode);
        a.TextLine(12, 15.5, 8.5, kText);
        a.TextLine(12, 15.5, 12.5, kText);
        break;
    }
    case TToolIcon::Options: {
        const double ys[3] = {3, 8, 13};
        const double knobs[3] = {10.5, 5, 12};
        const QColor fills[3] = {kBlue, kGreen, kOrange};
        const QColor inks[3] = {kBlueInk, kGreenInk, kOrangeInk};
        for (int i = 0; i < 3; ++i) {
            g.fillRect(
                QRect(a.S(1), a.S(ys[i]) - (a.small ? 0 : 1), a.S(15) - a.S(1), a.small ? 1 : 2),
                kSteelInk);
            const double kw = a.small ? 3 : 2.7, kh = a.small ? 4 : 3.4;
            QPainterPath knob;
            knob.addRoundedRect(
                QRectF(a.S(knobs[i] - kw / 2) + 0.5, a.S(ys[i] - kh / 2) + 0.5, a.S(kw), a.S(kh)),
                1, 1);
            a.Shape(knob, fills[i], inks[i]);
        }
        break;
    }
    case TToolIcon::EditorOptions: {
        Page(a, 1, 0.5, 11.5, 15.5, 5);
        // A pencil lying across the page.
        g.save();
        g.translate(a.P(11.2, 8.6));
        g.rotate(-45 - 90);
        const double len = 12.5 * a.f, w = (a.small ? 3.2 : 3.0) * a.f;
        QPainterPath body;
        body.addRect(QRectF(-len / 2, -w / 2, len * 0.72, w));
        a.Shape(body, kOrange, kOrangeInk);
        QPainterPath cap;
        cap.addRect(QRectF(-len / 2 - w * 0.6, -w / 2, w * 0.6, w));
        a.Shape(cap, QColor(236, 130, 150), QColor(150, 60, 80));
        QPainterPath tip;
        tip.moveTo(-len / 2 + len * 0.72, -w / 2);
        tip.lineTo(len / 2, 0);
        tip.lineTo(-len / 2 + len * 0.72, w / 2);
        tip.closeSubpath();
        a.Shape(tip, QColor(240, 214, 170), kWoodInk);
        g.restore();
        break;
    }
    case TToolIcon::Help: {
        RoundBadge(a, 8, 8, 7.3, kBlue, kBlueInk);
        QPainterPath q;
        q.moveTo(a.P(5.4, 6.1));
        q.cubicTo(a.P(5.4, 2.9), a.P(10.6, 2.9), a.P(10.6, 5.9));
        q.cubicTo(a.P(10.6, 7.7), a.P(8, 7.9), a.P(8, 10));
        g.setPen(
            QPen(Qt::white, a.W(a.small ? 1.8 : 1.7), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        g.setBrush(Qt::NoBrush);
        g.drawPath(q);
        g.setPen(Qt::NoPen);
        g.setBrush(Qt::white);
        g.drawEllipse(a.P(8, 12.2), 1.1 * a.f, 1.1 * a.f);
        break;
    }
    case TToolIcon::About: {
        const QRect win = a.R(0.5, 1.5, 15.5, 14.5);
        a.Box(win, kPaper, kInk);
        g.fillRect(QRect(win.left() + 1, win.top() + 1, win.width() - 2, a.S(3)),
                   a.Fill(kBlue, QRectF(win)));
        InfoSign(a, 8, 9.6, 4.2);
        break;
    }
    case TToolIcon::Terminal: {
        const QRect win = a.R(0.5, 1.5, 15.5, 14.5);
        a.Box(win, QColor(36, 40, 48), kInk);
        g.fillRect(QRect(win.left() + 1, win.top() + 1, win.width() - 2, a.S(2.5)), kSteel);
        QPainterPath prompt;
        prompt.moveTo(a.P(3, 6.6));
        prompt.lineTo(a.P(6, 8.9));
        prompt.lineTo(a.P(3, 11.2));
        g.setPen(QPen(QColor(96, 220, 110), a.W(a.small ? 1.3 : 1.2), Qt::SolidLine, Qt::FlatCap,
                      Qt::MiterJoin));
        g.setBrush(Qt::NoBrush);
        g.drawPath(prompt);
        g.fillRect(QRect(a.S(7.5), a.S(11.2) - (a.small ? 1 : 2), a.S(4), a.small ? 1 : 2),
                   QColor(96, 220, 110));
        break;
    }
    case TToolIcon::Wizard: {
        QPainterPath wand;
        wand.moveTo(a.P(1.5, 14.5));
        wand.lineTo(a.P(9.5, 6.5));
        a.Bar(wand, a.W(a.small ? 2.0 : 1.8), QColor(60, 60, 70), QColor(30, 30, 36), {},
              Qt::FlatCap);
        QPainterPath tip;
        tip.moveTo(a.P(7.9, 8.1));
        tip.lineTo(a.P(9.5, 6.5));
        a.Bar(tip, a.W(a.small ? 2.0 : 1.8), Qt::white, QColor(30, 30, 36), {}, Qt::FlatCap);
        Star(a, 11.6, 4.4, 4.2, 1.5);
        if (!a.small) {
            Star(a, 4.5, 3.5, 2.0, 0.7);
            Star(a, 13.6, 11.8, 1.8, 0.6);
        } else {
            g.fillRect(a.R(4, 3, 5, 4), kOrange);
        }
        break;
    }
    case TToolIcon::ModelBuilder: {
        // A hammer: forging processor models.
        g.save();
        g.translate(a.P(8, 8));
        g.rotate(-45);
        const double u = a.f;
        QPainterPath handle;
        handle.addRoundedRect(QRectF(-1.1 * u, -2.5 * u, 2.2 * u, 11 * u), 0.8 * u, 0.8 * u);
        a.Shape(handle, kWood, kWoodInk);
        QPainterPath head;
        head.moveTo(-5.2 * u, -6.2 * u);
        head.lineTo(4.2 * u, -6.2 * u);
        head.lineTo(5.6 * u, -5.0 * u);
        head.lineTo(4.2 * u, -2.2 * u);
        head.lineTo(-5.2 * u, -2.2 * u);
        head.closeSubpath();
        a.Shape(head, kSteel, kSteelInk);
        g.restore();
        break;
    }
    case TToolIcon::Count:
        break;
    }
}

QImage Render(TToolIcon which, int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    const TArt art{g, size, size / 16.0, size < 20};
    Draw(which, art);
    g.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

int Luma(QRgb c) {
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114 + 500) / 1000;
}

// Hot image: colours lifted a little toward white.
QImage Brighten(const QImage &src) {
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            auto up = [](int v) { return v + (255 - v) * 22 / 100; };
            line[x] = qRgba(up(qRed(c)), up(qGreen(c)), up(qBlue(c)), qAlpha(c));
        }
    }
    return img;
}

// Disabled image: grey tones squeezed into the light end and slightly faded.
QImage Pale(const QImage &src) {
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            const int v = 150 + Luma(c) * 100 / 255;
            line[x] = qRgba(v, v, v, qAlpha(c) * 85 / 100);
        }
    }
    return img;
}

QIcon Build(TToolIcon which, int size, bool grey) {
    const QImage normal = Render(which, size);
    QImage hot = Brighten(normal);
    QImage shown = normal;
    if (grey) {
        shown = Desaturate(normal);
        hot = Desaturate(hot);
    }
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(shown), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(hot), QIcon::Active);
    icon.addPixmap(QPixmap::fromImage(Pale(normal)), QIcon::Disabled);
    return icon;
}

constexpr std::array<const char *, int(TToolIcon::Count)> kNames = {"New",
                                                                    "Open",
                                                                    "Save",
                                                                    "SaveAll",
                                                                    "Cut",
                                                                    "Copy",
                                                                    "Paste",
                                                                    "Delete",
                                                                    "Undo",
                                                                    "Redo",
                                                                    "Print",
                                                                    "PrintPreview",
                                                                    "Find",
                                                                    "Replace",
                                                                    "FindNext",
                                                                    "Indent",
                                                                    "Outdent",
                                                                    "Comment",
                                                                    "Uncomment",
                                                                    "Compile",
                                                                    "CompileProgram",
                                                                    "Program",
                                                                    "Information",
                                                                    "ICDCompile",
                                                                    "ICDCompileProgram",
                                                                    "Run",
                                                                    "Stop",
                                                                    "Pause",
                                                                    "Step",
                                                                    "Breakpoint",
                                                                    "Animate",
                                                                    "Explorer",
                                                                    "Options",
                                                                    "EditorOptions",
                                                                    "Help",
                                                                    "About",
                                                                    "Loader",
                                                                    "Terminal",
                                                                    "Wizard",
                                                                    "ModelBuilder"};

} // namespace

QImage Desaturate(const QImage &image) {
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            const int v = Luma(c);
            line[x] = qRgba(v, v, v, qAlpha(c));
        }
    }
    return img;
}

QIcon Icon(TToolIcon which, int size, bool grey) {
    const int index = int(which);
    if (index < 0 || index >= int(TToolIcon::Count) || size < 8 || size > 256)
        return {};
    // The main window asks for whole sets at every view switch: build once.
    static QHash<quint32, QIcon> cache;
    const quint32 key = (quint32(index) << 16) | (quint32(size) << 1) | (grey ? 1u : 0u);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QIcon icon = Build(which, size, grey);
    cache.insert(key, icon);
    return icon;
}

QString IconName(TToolIcon which) {
    const int index = int(which);
    if (index < 0 || index >= int(TToolIcon::Count))
        return {};
    return QString::fromLatin1(kNames[size_t(index)]);
}

} // namespace toolicons

} // namespace quillpad
