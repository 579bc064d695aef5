/*
 * Draws a status text cut with a trailing ellipsis to the label's current width, while text()
 * keeps the whole text and the tool tip shows it only while it is cut.
 */
#include "cStatusLabel.h"

#include <QPainter>
#include <QStyle>

namespace quillpad {

TStatusLabel::TStatusLabel(QWidget *parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize TStatusLabel::minimumSizeHint() const {
    // A zero minimum width lets the panel shrink freely, and the height still keeps one line of
    // text.
    return {0, QLabel::minimumSizeHint().height()};
}

QString TStatusLabel::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void TStatusLabel::paintEvent(QPaintEvent *) {
    const QString shown = ShownText();
    // The whole text stays at hand when it is cut.
    const QString tip = shown == text() ? QString() : text();
    if (toolTip() != tip)
        setToolTip(tip);
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

} // namespace quillpad
