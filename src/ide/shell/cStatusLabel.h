#pragma once
// A status bar text that never spills into the next panel: it takes the room
// its panel gives, shows what does not fit cut with an ellipsis and the whole
// text as its tool tip. text() stays the whole text.
#include <QLabel>

namespace quillpad {

class TStatusLabel : public QLabel {
    Q_OBJECT
public:
    explicit TStatusLabel(QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;
    // The text as drawn now (cut to the label's width).
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quillpad
