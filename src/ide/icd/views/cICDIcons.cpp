/*
 * Draws the small images of the ICD windows with QPainter on 12-pixel transparent pixmaps at run
 * time: the four row status icons of the memory views, the arrow before each dialog link and the
 * on and off LED of the serial-in window.
 */
#include "cICDIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace quillpad {

namespace icdicons {

namespace {
// A square pixmap filled transparent, so only the painted shape shows on any background.
QPixmap Blank(int size) {
    QPixmap p(size, size);
    p.fill(Qt::transparent);
    return p;
}
} // namespace

namespace {
QIcon DrawRowIcon(icdview::TICDRowIcon kind) {
    QPixmap p = Blank(12);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case icdview::TICDRowIcon::NotEditable:
        g.setPen(QPen(QColor(128, 128, 128), 1.5));
        g.drawEllipse(QRectF(2, 2, 8, 8));
        g.drawLine(QPointF(3, 9), QPointF(9, 3));
        break;
    case icdview::TICDRowIcon::Pending:
        g.setBrush(QColor(230, 160, 0));
        g.setPen(Qt::NoPen);
        g.drawEllipse(QRectF(1, 1, 10, 10));
        g.setPen(QPen(Qt::white, 1.2));
        g.drawLine(QPointF(6, 3), QPointF(6, 6));
        g.drawLine(QPointF(6, 6), QPointF(8.5, 7.5));
        break;
    case icdview::TICDRowIcon::Changed:
        g.setBrush(QColor(200, 30, 30));
        g.setPen(Qt::NoPen);
        g.drawEllipse(QRectF(2, 2, 8, 8));
        break;
    case icdview::TICDRowIcon::Unchanged:
        g.setBrush(QColor(40, 150, 60));
        g.setPen(Qt::NoPen);
        g.drawEllipse(QRectF(3, 3, 6, 6));
        break;
    }
    return QIcon(p);
}
} // namespace

// The array is indexed with int(kind), so its order must follow the numeric values of TICDRowIcon;
// being a function-local static it is drawn on first call only.
QIcon RowIcon(icdview::TICDRowIcon kind) {
    // Drawn once: the views set an icon on every row at every refresh.
    static const QIcon icons[4] = {
        DrawRowIcon(icdview::TICDRowIcon::NotEditable), DrawRowIcon(icdview::TICDRowIcon::Pending),
        DrawRowIcon(icdview::TICDRowIcon::Changed), DrawRowIcon(icdview::TICDRowIcon::Unchanged)};
    return icons[int(kind)];
}

// A filled triangle pointing right.
QPixmap LinkArrow() {
    QPixmap p = Blank(12);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(QColor(30, 90, 200));
    g.setPen(Qt::NoPen);
    QPainterPath path;
    path.moveTo(2, 2);
    path.lineTo(10, 6);
    path.lineTo(2, 10);
    path.closeSubpath();
    g.drawPath(path);
    return p;
}

// Both states share the dark outline; only the fill brightness differs.
QPixmap Led(bool on) {
    QPixmap p = Blank(12);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(60, 60, 60), 1));
    g.setBrush(on ? QColor(40, 220, 40) : QColor(40, 80, 40));
    g.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    return p;
}

} // namespace icdicons

} // namespace quillpad
