/*
 * Reads and writes the main window's stored values through TRegistry, with one subkey per group
 * under RootKey. Load sets each group's defaults first and replaces them only with values that
 * read back Ok, so a missing key or a failed read leaves the defaults. Save writes every group in
 * the same layout and ends with Sync.
 */
#include "cWindowSettings.h"

#include "cSettings.h"

using namespace velmar;

namespace quillpad {

const QString TMainWindowSettings::RootKey = QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000");

void TMainWindowSettings::Load(int screenWidth, int screenHeight) {
    TRegistry reg;
    // View booleans: any read error gives the defaults.
    LargeTabs = LargeIcons = LockToolbar = true;
    DesaturateIcons = false;
    if (reg.OpenKey(RootKey + QStringLiteral("\\Toolbars"), false)) {
        bool a, b, c, d;
        // All four are read before any is used, so one failed read keeps all four defaults rather
        // than a mix.
        if (reg.ReadBool(QStringLiteral("LargeIcons"), a) == TReadResult::Ok &&
            reg.ReadBool(QStringLiteral("DesaturateIcons"), b) == TReadResult::Ok &&
            reg.ReadBool(QStringLiteral("LockToolbar"), c) == TReadResult::Ok &&
            reg.ReadBool(QStringLiteral("LargeTabs"), d) == TReadResult::Ok) {
            LargeIcons = a;
            DesaturateIcons = b;
            LockToolbar = c;
            LargeTabs = d;
        }
        QString layout;
        if (reg.ReadString(QStringLiteral("Layout"), layout) == TReadResult::Ok)
            ToolbarLayout = QByteArray::fromBase64(layout.toLatin1());
        reg.CloseKey();
    }
    bool ftu = false;
    // FirstStart is true unless the root key opens and the flag reads Ok. Save writes the flag, so
    // only a start before any save counts as the first.
    FirstStart = !(reg.OpenKey(RootKey, false) &&
                   reg.ReadBool(QStringLiteral("VLXFTU"), ftu) == TReadResult::Ok);
    reg.CloseKey();

    // Default geometry: a 1920×1080 screen gives left 120, top 135, width 1680 and height 720.
    Left = screenWidth / 16;
    Top = screenHeight / 8;
    Width = (screenWidth / 16) * 14;
    Height = (screenHeight / 12) * 8;
    HasGeometry = false;
    Maximized = true;
    if (reg.OpenKey(RootKey + QStringLiteral("\\MainWindow"), false)) {
        bool m = false;
        // When the key opens, true keeps the window maximized. False or a failed read clears it,
        // and then all four numbers must read Ok to set HasGeometry; otherwise the screen defaults
        // stay.
        if (reg.ReadBool(QStringLiteral("Maximized"), m) == TReadResult::Ok && m) {
            Maximized = true;
        } else {
            Maximized = false;
            int t, l, w, h;
            if (reg.ReadInteger(QStringLiteral("Top"), t) == TReadResult::Ok &&
                reg.ReadInteger(QStringLiteral("Left"), l) == TReadResult::Ok &&
                reg.ReadInteger(QStringLiteral("Width"), w) == TReadResult::Ok &&
                reg.ReadInteger(QStringLiteral("Height"), h) == TReadResult::Ok) {
                Top = t;
                Left = l;
                Width = w;
                Height = h;
                HasGeometry = true;
            }
        }
        reg.CloseKey();
    }

    History.clear();
    CurrentFilename.clear();
    if (reg.OpenKey(RootKey + QStringLiteral("\\FileHistory"), false)) {
        // Slots are named 1 to 6; empty or missing slots are skipped, so the list has no gaps.
        for (int i = 1; i <= 6; ++i) {
            QString s;
            if (reg.ReadString(QString::number(i), s) == TReadResult::Ok && !s.isEmpty())
                History << s;
        }
        reg.ReadString(QStringLiteral("CurrentFilename"), CurrentFilename);
        reg.CloseKey();
    }
    Target.clear();
    if (reg.OpenKey(RootKey + QStringLiteral("\\Compiler"), false)) {
        reg.ReadString(QStringLiteral("Target"), Target);
        reg.CloseKey();
    }
    FileItems.clear();
    // Records whether the subkey exists at all, so an empty stored list differs from none stored;
    // RestoreDocuments does nothing without it.
    HasFileItems = reg.OpenKey(RootKey + QStringLiteral("\\FileItems"), false);
    if (HasFileItems) {
        // Names 0, 1, 2 and on are read until the first one that fails, so a gap ends the list.
        for (int n = 0;; ++n) {
            QString s;
            if (reg.ReadString(QString::number(n), s) != TReadResult::Ok)
                break;
            FileItems << s;
        }
        reg.CloseKey();
    }
}

void TMainWindowSettings::Save() const {
    TRegistry reg;
    if (reg.OpenKey(RootKey, true))
        reg.WriteBool(QStringLiteral("VLXFTU"), false);
    reg.CloseKey();
    if (reg.OpenKey(RootKey + QStringLiteral("\\Toolbars"), true)) {
        reg.WriteBool(QStringLiteral("LargeIcons"), LargeIcons);
        reg.WriteBool(QStringLiteral("DesaturateIcons"), DesaturateIcons);
        reg.WriteBool(QStringLiteral("LockToolbar"), LockToolbar);
        reg.WriteBool(QStringLiteral("LargeTabs"), LargeTabs);
        // An empty layout is not written, so the stored one is kept.
        if (!ToolbarLayout.isEmpty())
            reg.WriteString(QStringLiteral("Layout"),
                            QString::fromLatin1(ToolbarLayout.toBase64()));
    }
    reg.CloseKey();
    if (reg.OpenKey(RootKey + QStringLiteral("\\MainWindow"), true)) {
        reg.WriteBool(QStringLiteral("Maximized"), Maximized);
        // Geometry is written only for a normal window, so a maximized close keeps the last normal
        // geometry stored.
        if (!Maximized) {
            reg.WriteInteger(QStringLiteral("Top"), Top);
            reg.WriteInteger(QStringLiteral("Left"), Left);
            reg.WriteInteger(QStringLiteral("Width"), Width);
            reg.WriteInteger(QStringLiteral("Height"), Height);
        }
    }
    reg.CloseKey();
    if (reg.OpenKey(RootKey + QStringLiteral("\\FileHistory"), true)) {
        for (int i = 0; i < History.size(); ++i)
            reg.WriteString(QString::number(i + 1), History[i]);
        reg.WriteString(QStringLiteral("CurrentFilename"), CurrentFilename);
    }
    reg.CloseKey();
    if (reg.OpenKey(RootKey + QStringLiteral("\\Compiler"), true))
        reg.WriteString(QStringLiteral("Target"), Target);
    reg.CloseKey();
    if (reg.OpenKey(RootKey + QStringLiteral("\\FileItems"), true)) {
        // Old numbers are deleted from 0 up to the first missing one before the new list is
        // written, so a shorter list leaves no stale entries.
        for (int n = 0; reg.ValueExists(QString::number(n)); ++n)
            reg.DeleteValue(QString::number(n));
        for (int i = 0; i < FileItems.size(); ++i)
            reg.WriteString(QString::number(i), FileItems[i]);
    }
    reg.CloseKey();
    if (reg.OpenKey(RootKey + QStringLiteral("\\Editor"), true))
        reg.WriteString(QStringLiteral("LastFile"), CurrentFilename);
    reg.Sync();
}

} // namespace quillpad
