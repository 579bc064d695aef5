#pragma once
// The main window's stored values: view toggles, geometry, toolbar layout,
// history and the documents open at the last close.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quillpad {

struct TMainWindowSettings {
    static const QString RootKey; // "\Software\TenburyUK\VLXQ_5000"

    bool FirstStart = false;
    bool LargeIcons = true;
    bool DesaturateIcons = false;
    bool LockToolbar = true;
    bool LargeTabs = true;
    QByteArray ToolbarLayout; // the window's own toolbar and dock state; empty when none was stored
    bool Maximized = true;
    bool HasGeometry = false;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    QStringList History;
    QString CurrentFilename;
    QString Target;
    bool HasFileItems = false;
    QStringList FileItems;

    // Reads every value with its default and fallback; the screen size gives
    // the default geometry.
    void Load(int screenWidth, int screenHeight);
    // Writes every value; stale "FileItems" numbers are removed first.
    void Save() const;
};

} // namespace quillpad
