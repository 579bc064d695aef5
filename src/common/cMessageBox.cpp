/*
 * Shows modal message boxes through QMessageBox, or passes them to the hook set with
 * SetMessageDlgHook so that no window appears. It also gives dialogs a common font family.
 * MessageDlg maps the kind to a window-title word and an icon, and the button bit mask to standard
 * buttons. It maps the pressed button back to a TMsgResult and applies SetDialogFont before exec.
 */
#include "cMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>

namespace velmar {

namespace {
// Null until SetMessageDlgHook is called; while it is set, MessageDlg never builds a QMessageBox.
TMsgHook g_hook = nullptr;
}

void SetMessageDlgHook(TMsgHook hook) {
    g_hook = hook;
}

QString MsgKindWord(TMsgKind kind) {
    switch (kind) {
    case TMsgKind::Warning:
        return QStringLiteral("Warning");
    case TMsgKind::Error:
        return QStringLiteral("Error");
    case TMsgKind::Information:
        return QStringLiteral("Information");
    case TMsgKind::Confirmation:
        return QStringLiteral("Confirmation");
    }
    // Reached only for a value outside the four enumerators, which then gives an empty window
    // title.
    return QString();
}

TMsgResult MessageDlg(QWidget *parent, const QString &title, const QString &text, TMsgKind kind,
                      int buttons) {
    if (g_hook)
        return g_hook(title, text, kind, buttons);
    QMessageBox box(parent);
    box.setWindowTitle(MsgKindWord(kind));
    switch (kind) {
    case TMsgKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    // The title is the main instruction, the text its content.
    if (title.isEmpty()) {
        box.setText(text);
    } else {
        box.setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
        box.setInformativeText(text);
    }
    QMessageBox::StandardButtons sb;
    if (buttons & mbYes)
        sb |= QMessageBox::Yes;
    if (buttons & mbNo)
        sb |= QMessageBox::No;
    if (buttons & mbOK)
        sb |= QMessageBox::Ok;
    if (buttons & mbCancel)
        sb |= QMessageBox::Cancel;
    if (buttons & mbRetry)
        sb |= QMessageBox::Retry;
    // A mask with none of the five known bits, such as 0 or 32, still gets an OK button so the box
    // can be closed.
    if (!sb)
        sb = QMessageBox::Ok;
    box.setStandardButtons(sb);
    SetDialogFont(&box);
    // Cancel, and any exec result other than these four buttons, are reported as Cancel.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TMsgResult::Yes;
    case QMessageBox::No:
        return TMsgResult::No;
    case QMessageBox::Ok:
        return TMsgResult::OK;
    case QMessageBox::Retry:
        return TMsgResult::Retry;
    default:
        return TMsgResult::Cancel;
    }
}

QString DialogFontFamily() {
    // Worked out once, on first call. The outer loop runs over the preferred names, so Tahoma wins
    // over Arial wherever Arial sits in the installed list. The installed spelling is what gets
    // returned.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char *name : {"Segoe UI", "Tahoma", "Arial", "MS Sans Serif"})
            for (const QString &f : installed)
                if (f.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return f;
        return QApplication::font().family();
    }();
    return family;
}

void SetDialogFont(QWidget *window) {
    if (!window)
        return;
    const QString family = DialogFontFamily();
    const auto apply = [&](QWidget *w) {
        QFont f = w->font();
        f.setFamily(family);
        w->setFont(f);
    };
    apply(window);
    // findChildren searches recursively, so widgets inside group boxes and tab pages are reached;
    // other widget types keep their own font.
    const auto children = window->findChildren<QWidget *>();
    for (QWidget *w : children)
        if (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) ||
            qobject_cast<QComboBox *>(w) || qobject_cast<QGroupBox *>(w) ||
            qobject_cast<QCheckBox *>(w) || qobject_cast<QTabWidget *>(w))
            apply(w);
}

} // namespace velmar
