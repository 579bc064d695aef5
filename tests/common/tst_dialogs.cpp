#include "cDialogs.h"
#include "cMessageBox.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FolderDlg, SelectionRulesAndResults) {
    QTemporaryDir tmp;
    TFolderDlg dlg;
    dlg.SetSelection(tmp.path());
    EXPECT_EQ(dlg.Selection, tmp.path() + QDir::separator());
    dlg.SetSelection(tmp.path() + "/not-there");
    EXPECT_EQ(dlg.Selection, tmp.path() + "/not-there");

    bool created = false;
    dlg.OnCreate = [&] { created = true; };
    TFolderDlg::SetBrowseHook([&](TFolderDlg &, QString &chosen) {
        chosen = tmp.path() + "/picked";
        return true;
    });
    EXPECT_TRUE(dlg.Execute());
    EXPECT_TRUE(created);
    EXPECT_EQ(dlg.GetSelectedPath(), tmp.path() + "/picked");

    TFolderDlg::SetBrowseHook([](TFolderDlg &, QString &) { return false; });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_TRUE(dlg.Selection.isEmpty());
    TFolderDlg::SetBrowseHook(nullptr);
}

TEST(MessageBox, HookSeesKindAndButtons) {
    static QString seen;
    SetMessageDlgHook([](const QString &title, const QString &text, TMsgKind kind, int buttons) {
        seen = MsgKindWord(kind) + "|" + title + "|" + text + "|" + QString::number(buttons);
        return TMsgResult::No;
    });
    EXPECT_EQ(MessageDlg(nullptr, "Save changes?", "blink.bas was changed.", TMsgKind::Confirmation,
                         mbYes | mbNo | mbCancel),
              TMsgResult::No);
    EXPECT_EQ(seen, "Confirmation|Save changes?|blink.bas was changed.|11");
    SetMessageDlgHook(nullptr);
    EXPECT_FALSE(DialogFontFamily().isEmpty());
}
