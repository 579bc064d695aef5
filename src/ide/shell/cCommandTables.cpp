/*
 * Builds menus and toolbars from tables of rows, one row at a time and in order. FillMenu makes
 * each Action row's action through the caller's maker, adds plain entries, separators and
 * sub-menus, writes what it made back through the row's pointers and connects each command, with
 * context as the receiver. FillToolbar reuses actions that are already kept, makes new ones, asks
 * the split maker for split buttons, and adds separators and widgets. Show and Split rows read an
 * action pointer, so the menu or New row that fills it must run first.
 */
#include "cCommandTables.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace quillpad {

namespace cmdtable {

void FillMenu(QMenu *menu, std::initializer_list<TMenuEntry> rows, const TActionMaker &make,
              QObject *context) {
    for (const TMenuEntry &r : rows) {
        QAction *a = nullptr;
        switch (r.Kind) {
        case TMenuEntry::Action:
            a = make(QString::fromLatin1(r.Caption),
                     r.Hint ? QString::fromLatin1(r.Hint) : QString(), r.Icon);
            // Menus with their shortcuts answer while any child has the focus.
            if (!r.Key.isEmpty())
                a->setShortcut(r.Key);
            menu->addAction(a);
            break;
        case TMenuEntry::Plain:
            a = menu->addAction(QString::fromLatin1(r.Caption));
            break;
        case TMenuEntry::Separator:
            a = menu->addSeparator();
            break;
        // continue skips the Keep and Command steps below, so a sub-menu row only fills Menu.
        case TMenuEntry::SubMenu:
            *r.Menu = menu->addMenu(QString::fromLatin1(r.Caption));
            continue;
        }
        // Action, Plain and Separator rows all reach here, so a kept separator can be reached
        // later too.
        if (r.Keep)
            *r.Keep = a;
        // The lambda holds its own copy of the command, so the temporary rows can go away. The
        // context receiver ends the connection when context is destroyed.
        if (r.Command)
            QObject::connect(a, &QAction::triggered, context, [command = r.Command] { command(); });
    }
}

void FillToolbar(QToolBar *bar, std::initializer_list<TToolEntry> rows, const TActionMaker &make,
                 const TSplitMaker &split, QWidget *window) {
    for (const TToolEntry &r : rows) {
        switch (r.Kind) {
        // *r.Action is dereferenced unchecked: an earlier row must have stored an action there.
        case TToolEntry::Show:
            // Toolbar buttons show the short captions; the menu keeps its own.
            if (r.Caption)
                (*r.Action)->setIconText(QLatin1String(r.Caption));
            bar->addAction(*r.Action);
            break;
        case TToolEntry::New: {
            QAction *a = make(QString::fromLatin1(r.Caption),
                              r.Hint ? QString::fromLatin1(r.Hint) : QString(), r.Icon);
            // WindowShortcut plus the window's action list keep the key working while the toolbar
            // is hidden.
            if (!r.Key.isEmpty()) {
                a->setShortcut(r.Key);
                a->setShortcutContext(Qt::WindowShortcut);
                window->addAction(a);
            }
            a->setCheckable(r.Toggle);
            if (r.Command)
                QObject::connect(a, &QAction::triggered, window,
                                 [command = r.Command](bool on) { command(on); });
            *r.Action = a;
            bar->addAction(a);
            break;
        }
        case TToolEntry::Split: {
            // The action is read now, so the row that fills *r.Action must come earlier.
            QToolButton *b = split(bar, QString::fromLatin1(r.Caption), r.Icon, r.Menu, *r.Action);
            if (r.Hint)
                b->setToolTip(QString::fromLatin1(r.Hint));
            if (r.Button)
                *r.Button = b;
            break;
        }
        case TToolEntry::Separator:
            bar->addSeparator();
            break;
        case TToolEntry::Widget:
            bar->addWidget(r.Item);
            break;
        }
    }
}

} // namespace cmdtable

} // namespace quillpad
