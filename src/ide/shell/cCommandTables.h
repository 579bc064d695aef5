#pragma once
// Menus and toolbars built from tables: one row per entry in order, filled by
// one loop, so a menu or toolbar reads as the list of what it shows.
#include <QKeySequence>
#include <QString>
#include <functional>
#include <initializer_list>

class QAction;
class QMenu;
class QObject;
class QToolBar;
class QToolButton;
class QWidget;

namespace quillpad {

namespace cmdtable {

// One entry of a main menu: an action the window keeps (with its toolbar image,
// key, tool tip and command), a plain entry of the menu, a separator or a
// sub-menu. An empty command is wired elsewhere.
struct TMenuEntry {
    enum TKind { Action, Plain, Separator, SubMenu };
    TKind Kind = Action;
    const char *Caption = nullptr;
    int Icon = -1; // the toolbar image; -1 none
    QKeySequence Key;
    std::function<void()> Command;
    QAction **Keep = nullptr; // where the window keeps the action
    const char *Hint = nullptr;
    QMenu **Menu = nullptr; // where the window keeps the sub-menu
};

inline TMenuEntry Act(const char *caption, int icon, const QKeySequence &key, QAction **keep,
                      std::function<void()> command = {}, const char *hint = nullptr) {
    TMenuEntry e;
    e.Caption = caption;
    e.Icon = icon;
    e.Key = key;
    e.Command = std::move(command);
    e.Keep = keep;
    e.Hint = hint;
    return e;
}

inline TMenuEntry Plain(const char *caption, QAction **keep, std::function<void()> command = {}) {
    TMenuEntry e;
    e.Kind = TMenuEntry::Plain;
    e.Caption = caption;
    e.Keep = keep;
    e.Command = std::move(command);
    return e;
}

inline TMenuEntry Sep(QAction **keep = nullptr) {
    TMenuEntry e;
    e.Kind = TMenuEntry::Separator;
    e.Keep = keep;
    return e;
}

inline TMenuEntry Sub(const char *caption, QMenu **menu) {
    TMenuEntry e;
    e.Kind = TMenuEntry::SubMenu;
    e.Caption = caption;
    e.Menu = menu;
    return e;
}

// One item of a toolbar, in toolbar order: an action the window keeps (with
// the short caption its button shows), an action made for the toolbar (with
// its image, tool tip, key and command), a split button over an action with a
// drop-down menu, a separator or a widget.
struct TToolEntry {
    enum TKind { Show, New, Split, Separator, Widget };
    TKind Kind = Show;
    const char *Caption = nullptr; // Show: the short caption; New: the caption; Split: the text
    QAction **Action = nullptr;    // Show, Split: the action; New: where the window keeps it
    int Icon = -1;                 // the toolbar image; -1 none
    const char *Hint = nullptr;    // the tool tip
    QKeySequence Key;              // New: answered while the toolbar is hidden too
    bool Toggle = false;
    std::function<void(bool)> Command; // New: the command (with the checked state)
    QMenu *Menu = nullptr;             // Split: the drop-down
    QToolButton **Button = nullptr;    // Split: where the window keeps the button
    QWidget *Item = nullptr;           // Widget
};

inline TToolEntry ShowButton(QAction **action, const char *shortCaption = nullptr) {
    TToolEntry e;
    e.Action = action;
    e.Caption = shortCaption;
    return e;
}

inline TToolEntry NewButton(const char *caption, int icon, const char *hint, QAction **keep,
                            std::function<void(bool)> command = {}, const QKeySequence &key = {},
                            bool toggle = false) {
    TToolEntry e;
    e.Kind = TToolEntry::New;
    e.Caption = caption;
    e.Icon = icon;
    e.Hint = hint;
    e.Action = keep;
    e.Command = std::move(command);
    e.Key = key;
    e.Toggle = toggle;
    return e;
}

inline TToolEntry SplitButton(const char *text, int icon, QMenu *menu, QAction **action,
                              QToolButton **keep = nullptr, const char *hint = nullptr) {
    TToolEntry e;
    e.Kind = TToolEntry::Split;
    e.Caption = text;
    e.Icon = icon;
    e.Menu = menu;
    e.Action = action;
    e.Button = keep;
    e.Hint = hint;
    return e;
}

inline TToolEntry ToolSep() {
    TToolEntry e;
    e.Kind = TToolEntry::Separator;
    return e;
}

inline TToolEntry ToolWidget(QWidget *item) {
    TToolEntry e;
    e.Kind = TToolEntry::Widget;
    e.Item = item;
    return e;
}

// Makes an action the window keeps: caption, tool tip ("" none) and toolbar
// image (-1 none).
using TActionMaker =
    std::function<QAction *(const QString &caption, const QString &hint, int icon)>;
// Puts a split button over an action on a toolbar: text, image, drop-down.
using TSplitMaker = std::function<QToolButton *(QToolBar *bar, const QString &text, int icon,
                                                QMenu *menu, QAction *action)>;

// Fills a menu; the commands live as long as context. A row without a command
// is wired elsewhere.
void FillMenu(QMenu *menu, std::initializer_list<TMenuEntry> rows, const TActionMaker &make,
              QObject *context);
// Fills a toolbar; actions with a key are added to window too, so the keys
// work while the toolbar is hidden.
void FillToolbar(QToolBar *bar, std::initializer_list<TToolEntry> rows, const TActionMaker &make,
                 const TSplitMaker &split, QWidget *window);

} // namespace cmdtable

} // namespace quillpad
