/*
 * Provides a folder chooser and a helper that picks readable text colours. TFolderDlg::Execute
 * either passes itself to a process-wide browse hook or builds a modal QDialog: a word-wrapped
 * title label sits above a widget-based QFileDialog that is embedded as a child and limited to
 * folders. A successful pick is stored in both m_chosen and Selection, and a cancel clears both.
 * OnCreate fires just before browsing on either path. OnSelChanged fires only from the real
 * browser. ReadableColour blends a colour toward white or black until its luma is far enough from
 * the background's.
 */
#include "cDialogs.h"
#include "cPlatform.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace velmar {

namespace {
// The function-local static is built on first use. One hook is shared by every TFolderDlg, and an
// empty hook means the real browser is shown.
TFolderDlg::TBrowseHook &hook() {
    static TFolderDlg::TBrowseHook h;
    return h;
}
// Both kinds of separator are accepted, because Selection may already hold native separators.
bool endsWithSep(const QString &p) {
    return p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'));
}
} // namespace

void TFolderDlg::SetBrowseHook(TBrowseHook h) {
    hook() = std::move(h);
}

TFolderDlg::TFolderDlg(QWidget *owner) : QObject(owner), m_owner(owner) {}

// For example, an existing folder "/data/work" becomes "/data/work" plus the native separator. A
// file, a missing path or "" is stored unchanged.
void TFolderDlg::SetSelection(const QString &path) {
    Selection = path;
    if (!path.isEmpty() && QFileInfo(path).isDir() && !endsWithSep(path))
        Selection += velmar::NativeSeparator();
}

bool TFolderDlg::Execute() {
    QString chosen;
    bool ok;
    if (hook()) {
        if (OnCreate)
            OnCreate();
        // The hook fills `chosen` itself. Its result then goes through the same accept-or-clear
        // step as a real pick.
        ok = hook()(*this, chosen);
    } else {
        // The instruction goes above the browser on its own line: in the browser's
        // "Look in" label a long instruction squeezes the path box to nothing.
        QDialog outer(m_owner);
        outer.setObjectName(QStringLiteral("FolderDlg"));
        outer.setWindowTitle(Caption.isEmpty() ? Title : Caption);
        auto *layout = new QVBoxLayout(&outer);
        auto *title = new QLabel(Title);
        title->setObjectName(QStringLiteral("FolderDlgTitle"));
        title->setWordWrap(true);
        title->setVisible(!Title.isEmpty());
        layout->addWidget(title);
        // Selection is used as the starting folder. Qt::Widget turns the dialog into a child
        // widget, so it can sit in the layout with stretch 1.
        auto *dlg = new QFileDialog(&outer, QString(), Selection);
        dlg->setObjectName(QStringLiteral("FolderDlgBrowser"));
        dlg->setWindowFlags(Qt::Widget);
        // Embedding needs the widget-based dialog; a native one would open as a window of its own.
        dlg->setOption(QFileDialog::DontUseNativeDialog, true);
        dlg->setFileMode(QFileDialog::Directory);
        dlg->setOption(QFileDialog::ShowDirsOnly, true);
        if (!Selection.isEmpty())
            dlg->setDirectory(Selection);
        layout->addWidget(dlg, 1);
        // The inner dialog's accept or reject result closes the outer one, so outer.exec() returns
        // that same result.
        connect(dlg, &QFileDialog::finished, &outer, &QDialog::done);
        connect(dlg, &QFileDialog::currentChanged, this, [this](const QString &p) {
            if (OnSelChanged)
                OnSelChanged(p);
        });
        outer.resize(640, 440);
        if (OnCreate)
            OnCreate();
        // The pick counts only when the dialog was accepted and at least one path was selected.
        // The first selected path is taken.
        ok = outer.exec() == QDialog::Accepted && !dlg->selectedFiles().isEmpty();
        if (ok)
            chosen = QDir::toNativeSeparators(dlg->selectedFiles().first());
    }
    // A failed or empty pick clears both fields, so GetSelectedPath returns "" after a cancel.
    if (ok && !chosen.isEmpty()) {
        m_chosen = chosen;
        Selection = chosen;
        return true;
    }
    m_chosen.clear();
    Selection.clear();
    return false;
}

QString TFolderDlg::GetSelectedPath() const {
    // m_chosen is set only by a successful Execute; until then the path passed to SetSelection is
    // returned.
    return m_chosen.isEmpty() ? Selection : m_chosen;
}

QColor ReadableColour(const QColor &wanted, const QColor &background) {
    // Luma apart (0..1); below this, text of one on the other is hard to read.
    constexpr double kApart = 0.4;
    // The luma is a weighted sum of the 0..1 channels: pure white gives about 1 and black gives 0.
    const auto luma = [](const QColor &c) {
        return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
    };
    const double bg = luma(background);
    // The blend heads toward white when the background's luma is below 0.5, otherwise toward
    // black. For example, pure blue (luma 0.114) on a background of luma 0.2 heads toward white.
    const QColor towards = bg < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
    // Mixed toward white on dark backgrounds, toward black on light ones, in
    // tenths, until it stands out; the hue shows through the mix.
    for (int tenth = 0; tenth <= 10; ++tenth) {
        const double t = tenth / 10.0;
        const QColor c = QColor::fromRgbF(float(wanted.redF() * (1 - t) + towards.redF() * t),
                                          float(wanted.greenF() * (1 - t) + towards.greenF() * t),
                                          float(wanted.blueF() * (1 - t) + towards.blueF() * t));
        // Continuing the blue example: each tenth raises the luma by 0.0886. At t = 0.6 the colour
        // is (0.6, 0.6, 1) with luma 0.646, which is 0.446 from the background, so it is returned.
        if (std::abs(luma(c) - bg) >= kApart)
            return c;
    }
    return towards;
}

} // namespace velmar
