/*
 * Builds the compiler drop-down from TCompilerOptions::ListCompilers and rebuilds it on every
 * aboutToShow, so the checked entry follows the current compiler. Each entry keeps its version as
 * action data, and triggering it calls SwitchCompiler, running onSwitched only when that answers
 * true.
 */
#include "cCompilerMenu.h"

#include "cCompilerOptions.h"
#include <QAction>
#include <QMenu>
#include <algorithm>

namespace quillpad {

namespace {
const QString kPrefix = QStringLiteral("PBPX ");
}

void FillCompilerMenu(QMenu *menu, TCompilerOptions &options, std::function<void()> onSwitched) {
    menu->clear();
    QList<TCompilerOptions::TCompilerEntry> list;
    options.ListCompilers(list);
    // The sort compares version text rather than numbers, so "10" sorts before "9".
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
        return QString::compare(a.Version, b.Version) < 0;
    });
    if (list.isEmpty()) {
        QAction *none = menu->addAction(QStringLiteral("Compiler Not Installed"));
        none->setEnabled(false);
        return;
    }
    for (const auto &entry : list) {
        // The own compiler's label is shown as it is, without the "PBPX " prefix.
        const bool own = entry.Version == TCompilerOptions::OwnCompilerLabel;
        QAction *a = menu->addAction(own ? entry.Version : kPrefix + entry.Version);
        a->setCheckable(true);
        a->setChecked(entry.Current);
        a->setData(entry.Version);
        // options is captured by reference, so the options object must outlive the menu's actions.
        QObject::connect(a, &QAction::triggered, menu, [a, &options, onSwitched] {
            const QString version = a->data().toString();
            if (options.SwitchCompiler(version) && onSwitched)
                onSwitched();
        });
    }
}

void AttachCompilerMenu(QMenu *menu, TCompilerOptions &options, std::function<void()> onSwitched) {
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [menu, &options, onSwitched] { FillCompilerMenu(menu, options, onSwitched); });
}

} // namespace quillpad
