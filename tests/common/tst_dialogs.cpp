/*
 * Tests the folder dialog, the message box hook and the colour picker for readable text. The
 * folder tests swap the real browser for a hook set on the class, and clear it before the test
 * ends so the next test opens the real dialog. That next test cannot reach the dialog while
 * Execute blocks, so a timer fires inside Execute's own event loop, finds the modal widget, reads
 * it and rejects it. The colour test checks every case against one contrast floor.
 */
#include "cDialogs.h"
#include "cMessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

using namespace velmar;

TEST(FolderDlg, SelectionRulesAndResults) {
    QTemporaryDir tmp;
    TFolderDlg dlg;
    dlg.SetSelection(tmp.path());
    // An existing folder gets a trailing separator; a path that does not exist is kept exactly as
    // given.
    EXPECT_EQ(dlg.Selection, tmp.path() + QDir::separator());
    dlg.SetSelection(tmp.path() + "/not-there");
    EXPECT_EQ(dlg.Selection, tmp.path() + "/not-there");

    bool created = false;
    dlg.OnCreate = [&] { created = true; };
    // The hook stands in for the browse window: writing a path and returning true is a pick, and
    // Execute must also have called OnCreate by the time it returns.
    TFolderDlg::SetBrowseHook([&](TFolderDlg &, QString &chosen) {
        chosen = tmp.path() + "/picked";
        return true;
    });
    EXPECT_TRUE(dlg.Execute());
    EXPECT_TRUE(created);
    EXPECT_EQ(dlg.GetSelectedPath(), tmp.path() + "/picked");

    // A refused browse makes Execute false and also clears the earlier Selection.
    TFolderDlg::SetBrowseHook([](TFolderDlg &, QString &) { return false; });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_TRUE(dlg.Selection.isEmpty());
    TFolderDlg::SetBrowseHook(nullptr);
}

TEST(FolderDlg, InstructionLeavesThePathVisible) {
    QTemporaryDir tmp;
    TFolderDlg dlg;
    dlg.Title =
        "Please select the destination folder that will hold your USB device project and PC "
        "application project";
    dlg.SetCaption("Project Folder");
    dlg.SetSelection(tmp.path());
    bool seen = false, titleShown = false;
    int comboWidth = -1;
    QString caption, lookIn;
    QTimer poll;
    int tries = 0;
    // Polls every 50 ms and gives up after 200 empty ticks, about 10 s, leaving seen false so the
    // ASSERT below fails instead of the test hanging.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w && ++tries < 200)
            return;
        poll.stop();
        if (!w)
            return;
        seen = true;
        // The events are processed after the resize so the layout settles before any widths are
        // read.
        w->resize(640, 440); // a normal width
        QApplication::processEvents();
        caption = w->windowTitle();
        if (auto *combo = w->findChild<QComboBox *>("lookInCombo"))
            comboWidth = combo->width();
        if (auto *label = w->findChild<QLabel *>("lookInLabel"))
            lookIn = label->text();
        // The long instruction must show in some visible label other than the look-in label, where
        // it would push the path box narrow.
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->text() == dlg.Title && l->isVisible() && l->objectName() != "lookInLabel")
                titleShown = true;
        // Rejecting is what makes Execute return false below.
        qobject_cast<QDialog *>(w)->reject();
    });
    poll.start(50);
    EXPECT_FALSE(dlg.Execute());
    ASSERT_TRUE(seen);
    EXPECT_EQ(caption, "Project Folder");
    EXPECT_TRUE(titleShown);
    EXPECT_NE(lookIn, dlg.Title);
    EXPECT_GE(comboWidth, 250) << "the path box is squeezed";
}

TEST(MessageBox, HookSeesKindAndButtons) {
    // Static so the hook lambda can write it without capturing anything.
    static QString seen;
    SetMessageDlgHook([](const QString &title, const QString &text, TMsgKind kind, int buttons) {
        seen = MsgKindWord(kind) + "|" + title + "|" + text + "|" + QString::number(buttons);
        return TMsgResult::No;
    });
    EXPECT_EQ(MessageDlg(nullptr, "Save changes?", "blink.bas was changed.", TMsgKind::Confirmation,
                         mbYes | mbNo | mbCancel),
              TMsgResult::No);
    // The buttons arrive as the OR of the three flags, printed as one number.
    EXPECT_EQ(seen, "Confirmation|Save changes?|blink.bas was changed.|11");
    SetMessageDlgHook(nullptr);
    EXPECT_FALSE(DialogFontFamily().isEmpty());
}

// Text colours chosen for light windows: kept where they read, lifted on a
// dark window with their hue, and never left close to the background.
TEST(ReadableColour, KeepsWhatReadsAndLiftsWhatVanishes) {
    // Weighted brightness on a 0 to 255 scale.
    const auto luma = [](const QColor &c) {
        return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
    };
    const QColor light(0xEF, 0xEF, 0xEF), dark(0x2D, 0x2D, 0x30);
    struct Case {
        QColor wanted, background;
        bool kept;
    };
    const Case cases[] = {
        {QColor(0x1F, 0x3F, 0x77), light, true}, // About's dark blue on a light window
        {QColor(0x00, 0x80, 0x00), light, true}, // green news
        {QColor(Qt::blue), Qt::white, true},     // sent serial text
        {QColor(0x1F, 0x3F, 0x77), dark, false}, // the same colours on a dark window
        {QColor(0x00, 0x80, 0x00), dark, false},
        {QColor(Qt::blue), QColor(0x1E, 0x1E, 0x20), false},
        {QColor(0xFF, 0xFF, 0x80), Qt::white, false}, // pale yellow on white: darkened
        {QColor(0xE6, 0xE6, 0xE6), dark, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted.name().toStdString() + " on " + c.background.name().toStdString());
        const QColor got = ReadableColour(c.wanted, c.background);
        // Every result, kept or not, must differ from the background by at least 0.4 x 255 - 1 =
        // 101 in brightness.
        EXPECT_GE(std::abs(luma(got) - luma(c.background)), 0.4 * 255 - 1);
        if (c.kept) {
            EXPECT_EQ(got.rgb(), c.wanted.rgb());
        } else {
            EXPECT_NE(got.rgb(), c.wanted.rgb());
            // Lifted on dark, darkened on light; the hue stays.
            EXPECT_EQ(luma(got) > luma(c.wanted), luma(c.background) < 128);
            // Grey has no hue (Qt gives -1), so the hue is only compared for coloured text.
            if (c.wanted.hslSaturation() > 0) {
                EXPECT_NEAR(got.hslHue(), c.wanted.hslHue(), 12);
            }
        }
    }
}
