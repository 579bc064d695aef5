#include "cDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

namespace {
TFolderDlg::TBrowseHook &hook() {
    static TFolderDlg::TBrowseHook h;
    return h;
}
bool endsWithSep(const QString &p) {
    return p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'));
}
} // namespace

void TFolderDlg::SetBrowseHook(TBrowseHook h) { hook() = std::move(h); }

TFolderDlg::TFolderDlg(QWidget *owner) : QObject(owner), m_owner(owner) {}

void TFolderDlg::SetSelection(const QString &path) {
    Selection = path;
    if (!path.isEmpty() && QFileInfo(path).isDir() && !endsWithSep(path))
        Selection += QDir::separator();
}

bool TFolderDlg::Execute() {
    QString chosen;
    bool ok;
    if (hook()) {
        if (OnCreate)
            OnCreate();
        ok = hook()(*this, chosen);
    } else {
        QFileDialog dlg(m_owner, Caption.isEmpty() ? Title : Caption, Selection);
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly, true);
        if (!Title.isEmpty())
            dlg.setLabelText(QFileDialog::LookIn, Title);
        if (!Selection.isEmpty())
            dlg.setDirectory(Selection);
        connect(&dlg, &QFileDialog::currentChanged, this, [this](const QString &p) {
            if (OnSelChanged)
                OnSelChanged(p);
        });
        if (OnCreate)
            OnCreate();
        ok = dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty();
        if (ok)
            chosen = QDir::toNativeSeparators(dlg.selectedFiles().first());
    }
    if (ok && !chosen.isEmpty()) {
        m_chosen = chosen;
        Selection = chosen;
        return true;
    }
    m_chosen.clear();
    Selection.clear();
    return false;
}

QString TFolderDlg::GetSelectedPath() const { return m_chosen.isEmpty() ? Selection : m_chosen; }
