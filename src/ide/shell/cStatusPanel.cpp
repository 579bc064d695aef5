/*
 * Builds the main window's status bar panels and keeps them current: a message with a coloured
 * dot, the caret position, an update-check text and the encoding, which is a permanent widget. Set
 * is the one path that changes the message and its image, and Blink and ShowDuplicates both go
 * through it. StartUpdateCycle stores a pointer to a TUpdateDisplay and starts a timer. On each
 * tick, the display's Tick, Text and Icon feed the update panel until Tick returns false, so the
 * display has to stay alive while the timer runs.
 */
#include "cStatusPanel.h"

#include "cStatusLabel.h"
#include "cUpdateDisplay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>

namespace quillpad {

namespace {
// The dots are drawn once, on the first call, into a function-static list. The index is a
// TStatusIcon value, and any index outside 0..6 gives an empty icon.
QIcon StatusImage(int index) {
    static QList<QIcon> icons;
    if (icons.isEmpty()) {
        const QColor colours[7] = {
            QColor(0x20, 0xA0, 0x20), QColor(0xE0, 0xA0, 0x00), Qt::gray,
            QColor(0xD0, 0x00, 0x00), QColor(0xE0, 0x60, 0x00), QColor(0x40, 0x40, 0xA0),
            QColor(0x00, 0x80, 0xC0)};
        for (const QColor &c : colours) {
            QPixmap pm(16, 16);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(c);
            p.setPen(c.darker());
            p.drawEllipse(2, 2, 12, 12);
            icons << QIcon(pm);
        }
    }
    return index >= 0 && index < icons.size() ? icons[index] : QIcon();
}

// An image and a label that takes the spare room, in one panel.
QWidget *Pair(QLabel *image, QLabel *text) {
    auto *panel = new QWidget;
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(image);
    layout->addWidget(text, 1);
    return panel;
}
} // namespace

TStatusPanel::TStatusPanel(QStatusBar *bar) : QObject(bar) {
    m_iconLabel = new QLabel;
    m_text = new TStatusLabel;
    // No minimum widths: a window narrower than the panels' classic widths
    // cuts their texts (whole in the tool tip) rather than painting the panels
    // over each other; the stretch gives the message most of any spare room.
    m_caret = new QLabel;
    m_caret->setFixedWidth(116);
    m_updateIcon = new QLabel;
    m_updateIcon->setFixedWidth(18);
    m_update = new TStatusLabel;
    m_updatePanel = Pair(m_updateIcon, m_update);
    m_updatePanel->installEventFilter(this);
    m_updatePanel->setObjectName(QStringLiteral("StatusPanelUpdate"));
    // The stretches are 3 against 1, so the message gets three quarters of the spare room and the
    // update text one quarter; the caret panel takes no stretch.
    bar->addWidget(Pair(m_iconLabel, m_text), 3);
    bar->addWidget(m_caret);
    bar->addWidget(m_updatePanel, 1);
    m_encoding = new QLabel;
    m_encoding->setObjectName(QStringLiteral("StatusPanelEncoding"));
    m_encoding->setToolTip(QStringLiteral("The encoding the document is read and saved in"));
    m_encoding->setContentsMargins(4, 0, 4, 0);
    bar->addPermanentWidget(m_encoding);
    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(TUpdateDisplay::TimerMs);
    connect(m_updateTimer, &QTimer::timeout, this, &TStatusPanel::AdvanceUpdateCycle);
    // Starts with the ready image, so that m_icon and the drawn image agree from the first paint.
    Set(QStringLiteral("Ready"), siReady);
}

void TStatusPanel::Set(const QString &text, int icon) {
    m_text->setText(text);
    if (icon >= 0) {
        m_icon = icon;
        m_iconLabel->setPixmap(StatusImage(icon).pixmap(16, 16));
    }
    // repaint draws at once instead of queueing an update, so a message set just before a long
    // blocking step is seen.
    m_text->repaint();
}

QString TStatusPanel::Text(int panel) const {
    switch (panel) {
    case Message:
        return m_text->text();
    case Caret:
        return m_caret->text();
    case Encoding:
        return m_encoding->text();
    default:
        return m_update->text();
    }
}

void TStatusPanel::ShowCaret(int line, int col) {
    m_caret->setText(QStringLiteral("Ln %1 : Col %2").arg(line + 1).arg(col + 1));
}

void TStatusPanel::ShowEncoding(const QString &text) {
    m_encoding->setText(text);
}

void TStatusPanel::Blink() {
    m_blink = !m_blink;
    // Alternates siBusy and siReady on each call and keeps the text. EndBlink only resets the
    // flag, so the image stays as the last call left it.
    Set(m_text->text(), m_blink ? siBusy : siReady);
}

void TStatusPanel::ShowDuplicates(bool found) {
    const QString dup = QStringLiteral("duplicate(s) found");
    if (found) {
        // A repeated found=true while the duplicates message is shown saves nothing, so the saved
        // message is never overwritten by the duplicates text itself.
        if (m_text->text() != dup) {
            m_savedText = m_text->text();
            m_savedIcon = m_icon;
            Set(dup, siDuplicates);
        }
    } else if (m_text->text() == dup) {
        // Restores the saved text and image only if the duplicates message is still shown; if
        // another message replaced it, nothing happens.
        Set(m_savedText, m_savedIcon);
    }
}

void TStatusPanel::StartUpdateCycle(TUpdateDisplay &display) {
    m_display = &display;
    m_updateIcon->clear();
    m_display->Reset();
    m_updateTimer->start();
}

void TStatusPanel::AdvanceUpdateCycle() {
    if (!m_display)
        return;
    // After the timer stops, the last tick's text and image stay shown.
    if (!m_display->Tick())
        m_updateTimer->stop(); // the cycle has ended
    m_update->setText(m_display->Text());
    const int icon = m_display->Icon();
    m_updateIcon->setPixmap(icon >= 0 ? StatusImage(icon).pixmap(16, 16) : QPixmap());
}

bool TStatusPanel::eventFilter(QObject *watched, QEvent *event) {
    // Only a mouse press on the update panel asks for the About box, and only while a display is
    // set and allows it. The event always goes on to the base filter, so nothing is swallowed.
    if (watched == m_updatePanel && event->type() == QEvent::MouseButtonPress && m_display &&
        m_display->ClickOpensAbout())
        emit AboutRequested();
    return QObject::eventFilter(watched, event);
}

} // namespace quillpad
