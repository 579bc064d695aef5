/*
 * Builds the programmer drop-down on demand. AttachProgrammerMenu hooks aboutToShow, so
 * FillProgrammerMenu rebuilds the entries from the list every time the menu opens, keeping the
 * names and the check mark in step with the list.
 */
#include "cProgrammerMenu.h"

#include "cProgrammer.h"
#include <QAction>
#include <QMenu>

namespace quillpad {

void FillProgrammerMenu(QMenu *menu, TProgrammer &programmers, std::function<void()> onInstall,
                        std::function<void()> onSelected) {
    menu->clear();
    QAction *install = menu->addAction(QStringLiteral("&Install New Programmer..."));
    QObject::connect(install, &QAction::triggered, menu, [onInstall] {
        if (onInstall)
            onInstall();
    });
    menu->addSeparator();
    QStringList names;
    programmers.DisplayNames(names);
    // Names beyond the first kProgrammerMenuNames are left out of the menu.
    for (int i = 0; i < names.size() && i < kProgrammerMenuNames; ++i) {
        QAction *a = menu->addAction(names[i]);
        a->setCheckable(true);
        // Checked when its name matches the current display name, ignoring case.
        a->setChecked(names[i].compare(programmers.Current.DisplayName, Qt::CaseInsensitive) == 0);
        // The name is copied into the lambda because names ends with this call. programmers is
        // captured by reference, so it must outlive the menu. onSelected runs only when Select
        // succeeds.
        const QString name = names[i];
        QObject::connect(a, &QAction::triggered, menu, [&programmers, name, onSelected] {
            if (programmers.Select(name) && onSelected)
                onSelected();
        });
    }
}

void AttachProgrammerMenu(QMenu *menu, TProgrammer &programmers, std::function<void()> onInstall,
                          std::function<void()> onSelected) {
    // The menu is passed by pointer and stays the connection's context, so the hook goes away
    // together with the menu.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &programmers, onInstall, onSelected] {
        FillProgrammerMenu(menu, programmers, onInstall, onSelected);
    });
}

} // namespace quillpad
