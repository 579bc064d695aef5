// Printing and the print preview, rendered offscreen: pages, header and
// footer texts, navigation and status, zoom, and the print dialog's choices.
#include "DialogsTestUtil.h"
#include "UnitPreview.h"
#include "cPrintText.h"
#include <QAction>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace dlgtest;
using namespace quillpad;

namespace {
struct PreviewTest : ::testing::Test {
    QsciScintilla editor;
    QTemporaryDir out;
    const QString fileName = "/projects/blink/blink.bas";
    // SetUp runs before each test body, so every test starts with the same 220-line text.
    void SetUp() override {
        QStringList lines;
        for (int i = 1; i <= 220; ++i)
            lines << QStringLiteral("    high PORTB.%1 : pause %2 ' line %3")
                         .arg(i % 8)
                         .arg(i * 10)
                         .arg(i);
        editor.setText(lines.join('\n'));
    }
    // The print dialog hook is static on TFormPreview, so it is cleared after each test; otherwise
    // a lambda capturing a finished test's locals would stay installed for the next one.
    void TearDown() override { TFormPreview::SetPrintDialogHook(nullptr); }
};
} // namespace

TEST(PrintText, HeaderFooterAndZoomTexts) {
    // With the flag set the header is the file name followed by an empty line; without it there
    // are no header lines at all.
    EXPECT_EQ(PrintHeaderLines("c:\\p\\a.bas", true), (QStringList{"c:\\p\\a.bas", ""}));
    EXPECT_TRUE(PrintHeaderLines("c:\\p\\a.bas", false).isEmpty());
    EXPECT_EQ(PageOfText(3, 12), "Page 3 of 12");
    EXPECT_EQ(PreviewZoomCaptions(),
              (QStringList{"Page Width", "25 %", "50 %", "75 %", "100 %", "150 %", "200 %"}));
    // "Page Width" maps to factor 0.0, which SetZoom turns into fit-to-width instead of a
    // percentage; "150 %" gives 1.5.
    EXPECT_EQ(PreviewZoomFactor("Page Width"), 0.0);
    EXPECT_EQ(PreviewZoomFactor("150 %"), 1.5);
}

TEST_F(PreviewTest, RendersPagesWithHeaderAndFooter) {
    TFormPreview preview;
    preview.SetDocument(&editor, fileName);
    preview.RefreshPreview();
    // The preview's page count, the count recorded by its printer and the number of pages actually
    // drawn must all agree.
    const int pages = preview.PageCount();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(preview.Printer().PageCount, pages);
    EXPECT_EQ(preview.Printer().DrawnPages.size(), pages);
    // DrawnTexts is keyed by page number from 1, so value(2) is the second page: file name, page
    // caption, then date and time; value() gives an empty list for a missing page, so the size
    // check fails without a crash.
    const QStringList second = preview.Printer().DrawnTexts.value(2);
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(second[0], fileName);
    EXPECT_EQ(second[1], QStringLiteral("Page 2 of %1").arg(pages));
    // The expected text is built from the time the printer recorded, so the test does not depend
    // on the clock.
    EXPECT_EQ(second[2], PrintDateTimeText(preview.Printer().When));
    EXPECT_FALSE(second[2].isEmpty());

    // The page holds more than the blank paper.
    const QImage shot = preview.PreviewWidget()->grab().toImage();
    // Only every second row and column is sampled; more than 20 pixels darker than gray 100 shows
    // that text was drawn on the paper.
    int dark = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20);

    // Off: neither header nor footer, the pages stay.
    preview.SetHeaderAndFooter(false);
    EXPECT_EQ(preview.PageCount(), pages);
    EXPECT_TRUE(preview.Printer().DrawnTexts.isEmpty());
    EXPECT_EQ(preview.Printer().DrawnPages.size(), pages);
}

TEST_F(PreviewTest, NavigationStatusAndZoom) {
    TFormPreview preview;
    preview.SetDocument(&editor, fileName);
    preview.RefreshPreview();
    const int pages = preview.PageCount();
    // The actions are found by object name; a renamed action would give a null pointer here.
    auto *prev = preview.findChild<QAction *>("ActionPrevious");
    auto *next = preview.findChild<QAction *>("ActionNext");
    preview.GoToPage(1);
    EXPECT_EQ(preview.StatusText(), QStringLiteral("Page 1 of %1").arg(pages));
    // On page 1 Previous is disabled and Next enabled; on the last page Next is disabled.
    EXPECT_FALSE(prev->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    next->trigger();
    EXPECT_EQ(preview.CurrentPage(), 2);
    EXPECT_EQ(preview.StatusText(), QStringLiteral("Page 2 of %1").arg(pages));
    EXPECT_TRUE(prev->isEnabled());
    preview.GoToPage(pages);
    EXPECT_FALSE(next->isEnabled());
    prev->trigger();
    EXPECT_EQ(preview.CurrentPage(), pages - 1);

    // Before any SetZoom call the widget is at custom zoom with factor 1.0, that is 100 %.
    EXPECT_EQ(preview.PreviewWidget()->zoomMode(), QPrintPreviewWidget::CustomZoom);
    EXPECT_DOUBLE_EQ(preview.PreviewWidget()->zoomFactor(), 1.0);
    preview.SetZoom("Page Width");
    EXPECT_EQ(preview.PreviewWidget()->zoomMode(), QPrintPreviewWidget::FitToWidth);
    preview.SetZoom("50 %");
    EXPECT_EQ(preview.PreviewWidget()->zoomMode(), QPrintPreviewWidget::CustomZoom);
    EXPECT_DOUBLE_EQ(preview.PreviewWidget()->zoomFactor(), 0.5);
}

TEST_F(PreviewTest, PrintDialogChoices) {
    TFormPreview preview;
    preview.SetDocument(&editor, fileName);
    // Each case says what the hook answers in the print dialog and which pages must then be drawn.
    struct Case {
        const char *name;
        TPrintChoice choice;
        int from, to;
        QList<int> printed; // empty: nothing printed
    };
    // The count comes from CountPrintPages on the preview's printer, without RefreshPreview; the
    // hook must be offered exactly this number.
    const int pages = CountPrintPages(preview.Printer(), &editor);
    ASSERT_GE(pages, 3);
    QList<int> all;
    for (int i = 1; i <= pages; ++i)
        all << i;
    // "all" passes 0 and 0 as the range and expects every page; "selection" (Other) and a
    // cancelled dialog print nothing and write no file.
    const std::vector<Case> cases = {
        {"pages", TPrintChoice::Pages, 2, 3, {2, 3}},
        {"all", TPrintChoice::All, 0, 0, all},
        {"selection", TPrintChoice::Other, 1, 1, {}},
        {"cancelled", TPrintChoice::Cancelled, 1, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = out.filePath(QString::fromLatin1(c.name) + ".pdf");
        int offered = 0;
        // The hook replaces the modal dialog: it sends output to a PDF named after the case, sets
        // the choice and range, and accepts unless the case is a cancel.
        TFormPreview::SetPrintDialogHook(
            [&](QPrinter &printer, int count, TPrintChoice &choice, int &from, int &to) {
                offered = count;
                printer.setOutputFileName(pdf);
                choice = c.choice;
                from = c.from;
                to = c.to;
                return c.choice != TPrintChoice::Cancelled;
            });
        // Cleared so each case sees only the pages it printed itself.
        preview.Printer().DrawnPages.clear();
        const bool printed = preview.PrintWithDialog();
        EXPECT_EQ(offered, pages);
        EXPECT_EQ(printed, !c.printed.isEmpty());
        EXPECT_EQ(QFileInfo::exists(pdf), !c.printed.isEmpty());
        if (!c.printed.isEmpty()) {
            EXPECT_EQ(preview.Printer().DrawnPages, c.printed);
            EXPECT_EQ(preview.Printer().docName(), "blink.bas"); // the job title
            QFile f(pdf);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // A PDF file starts with "%PDF-", so this shows real PDF output was written.
            EXPECT_TRUE(f.read(5) == "%PDF-");
            // The footer of the first printed page still counts against all pages, so printing
            // pages 2 to 3 gives "Page 2 of N".
            EXPECT_EQ(preview.Printer().DrawnTexts.value(c.printed.first()).value(1),
                      QStringLiteral("Page %1 of %2").arg(c.printed.first()).arg(pages));
        }
    }
}

TEST_F(PreviewTest, MarginGuideIsNotPrinted) {
    // A pure red edge line at column 12 is set on the editor; the preview must contain no strongly
    // red pixel anywhere.
    editor.setEdgeMode(QsciScintilla::EdgeLine);
    editor.setEdgeColumn(12);
    editor.setEdgeColor(QColor(255, 0, 0));
    TFormPreview preview;
    preview.SetDocument(&editor, fileName);
    preview.RefreshPreview();
    ASSERT_GE(preview.PageCount(), 1);
    const QImage shot = preview.PreviewWidget()->grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    EXPECT_EQ(red, 0) << "the margin guide is an editing aid, not part of the page";
    // Printing must leave the editor's own edge mode as it was.
    EXPECT_EQ(editor.edgeMode(), QsciScintilla::EdgeLine) << "the editor keeps its guide";
}

TEST_F(PreviewTest, NoLineIsPrintedOnTwoPages) {
    // A bare printer without header and footer, so each page holds only text rows.
    TDocPrinter printer;
    printer.HeaderAndFooter = false;
    const int pages = CountPrintPages(printer, &editor);
    ASSERT_GE(pages, 2);
    // Image density is the printer's dots per inch divided by 0.0254 m per inch, rounded; 1200 dpi
    // would give 1200 / 0.0254 + 0.5 = 47244 dots per metre.
    const QRect paper = printer.pageLayout().fullRectPixels(printer.resolution());
    // The bands of text rows of a page, each as its own image.
    const auto rows = [&](int page) {
        QImage img(paper.size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        img.setDotsPerMeterX(int(printer.resolution() / 0.0254 + 0.5));
        img.setDotsPerMeterY(int(printer.resolution() / 0.0254 + 0.5));
        // The range is narrowed to this one page for printRange, then reset to 0, 0 so later
        // prints are not limited.
        printer.setFromTo(page, page);
        {
            // The painter lives in its own block so painting ends before the image is scanned.
            QPainter p(&img);
            printer.printRange(&editor, p);
        }
        printer.setFromTo(0, 0);
        QList<QImage> bands;
        int top = -1;
        // A row has ink if any pixel is darker than gray 200; each run of inked rows becomes one
        // band; y runs one past the last row, where the inner loop is skipped and ink stays false,
        // so a band touching the bottom edge is still closed.
        for (int y = 0; y <= img.height(); ++y) {
            bool ink = false;
            for (int x = 0; y < img.height() && x < img.width() && !ink; ++x)
                ink = qGray(img.pixel(x, y)) < 200;
            if (ink && top < 0)
                top = y;
            if (!ink && top >= 0) {
                bands << img.copy(0, top, img.width(), y - top);
                top = -1;
            }
        }
        return bands;
    };
    // For the first three page breaks the last band of a page is compared with the first band of
    // the next; equal images would mean one line was printed on both pages.
    for (int page = 1; page < pages && page <= 3; ++page) {
        const QList<QImage> a = rows(page), b = rows(page + 1);
        ASSERT_GT(a.size(), 10) << "each text line is a band of its own";
        ASSERT_FALSE(b.isEmpty()) << page;
        EXPECT_NE(a.last(), b.first()) << "the last line of page " << page << " again on the next";
    }
}
