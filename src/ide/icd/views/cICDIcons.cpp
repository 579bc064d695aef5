#include "cICDIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace quillpad {

namespace icdicons {

namespace {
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

QIcon RowIcon(icdview::TICDRowIcon kind) {
    // Drawn once: the views set an icon on every row at every refresh.
    static const QIcon icons[4] = {
        DrawRowIcon(icdview::TICDRowIcon::NotEditable), DrawRowIcon(icdview::TICDRowIcon::Pending),
        DrawRowIcon(icdview::TICDRowIcon::Changed), DrawRowIcon(icdview::TICDRowIcon::Unchanged)};
    return icons[int(kind)];
}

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

QPixmap Led(bool on) {
    QPixmap p = Blank(12);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(60, 60, 60), 1));
    g.setBrush(on ? QColor(40, 220, 40) : QColor(40, 80, 40));
    g.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    return p;
}

QIcon Glyph(const QString &name, bool grey) {
    QPixmap p = Blank(16);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QColor c = grey ? QColor(120, 120, 120) : QColor(30, 90, 200);
    g.setPen(QPen(c, 2));
    g.setBrush(c);
    if (name == QLatin1String("send")) {
        QPainterPath path;
        path.moveTo(4, 3);
        path.lineTo(13, 8);
        path.lineTo(4, 13);
        path.closeSubpath();
        g.drawPath(path);
    } else if (name == QLatin1String("stop")) {
        g.drawRect(QRectF(4, 4, 8, 8));
    } else if (name == QLatin1String("pause")) {
        g.drawRect(QRectF(4, 3, 2, 10));
        g.drawRect(QRectF(10, 3, 2, 10));
    } else if (name == QLatin1String("step")) {
        g.drawLine(QPointF(3, 8), QPointF(11, 8));
        g.drawLine(QPointF(8, 5), QPointF(11, 8));
        g.drawLine(QPointF(8, 11), QPointF(11, 8));
        g.drawLine(QPointF(13, 3), QPointF(13, 13));
    } else if (name == QLatin1String("loop")) {
        g.setBrush(Qt::NoBrush);
        g.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 300 * 16);
    } else if (name == QLatin1String("back")) {
        g.drawLine(QPointF(12, 8), QPointF(4, 8));
        g.drawLine(QPointF(7, 5), QPointF(4, 8));
        g.drawLine(QPointF(7, 11), QPointF(4, 8));
    } else if (name == QLatin1String("forward")) {
        g.drawLine(QPointF(4, 8), QPointF(12, 8));
        g.drawLine(QPointF(9, 5), QPointF(12, 8));
        g.drawLine(QPointF(9, 11), QPointF(12, 8));
    }
    return QIcon(p);
}

} // namespace icdicons

} // namespace quillpad
