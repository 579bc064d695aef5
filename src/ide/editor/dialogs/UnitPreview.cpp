/*
 * Prints and previews a QsciScintilla document through TDocPrinter, a QsciPrinter that cuts fixed
 * millimetre margins from each page. When enabled, it also draws a file-name header and a footer
 * with the page line and the date, and records per page what it drew. Printing takes two passes.
 * First, CountPrintPages lays out every page on a one-pixel image at the printer's resolution
 * without drawing any of them, to get the total for the footer. Then the real pass draws the
 * pages. TPrintView turns the editor's edge guide off during each pass. TFormPreview wraps
 * QPrintPreviewWidget with page navigation, zoom, a header-and-footer toggle, and printing through
 * Qt's print and page-setup dialogs, which process-wide hooks can replace.
 */
#include "UnitPreview.h"

#include "cHelp.h"
#include "cPrintText.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace quillpad {

namespace {
// Function-local statics hold one hook for every preview dialog; an empty hook means the Qt dialog
// is used.
TFormPreview::TPrintDialogHook &DialogHook() {
    static TFormPreview::TPrintDialogHook h;
    return h;
}
TFormPreview::TPageSetupHook &SetupHook() {
    static TFormPreview::TPageSetupHook h;
    return h;
}

// Header and footer: black "Arial" of 13 screen pixels (9.75 points), so it
// keeps its size at any printer resolution.
QFont HeaderFont() {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(9.75);
    return f;
}

// Page layout in millimetres.
constexpr double kLeft = 25, kRight = 15, kTop = 25, kBottom = 25, kHeader = 15, kFooter = 15,
                 kIndent = 2, kInner = 0.5;
} // namespace

// The page is laid out at screen resolution; full-page mode hands formatPage the whole paper, so
// every margin comes from Mm.
TDocPrinter::TDocPrinter() : QsciPrinter(QPrinter::ScreenResolution) {
    setFullPage(true);
    setCopyCount(1);
    setColorMode(QPrinter::Color);
}

int TDocPrinter::Mm(double mm) const {
    // Rounds to the nearest device pixel; at 96 dpi, 25 mm is 25 * 96 / 25.4 = 94.49, and adding
    // 0.5 then truncating gives 94.
    return int(mm * resolution() / 25.4 + 0.5);
}

void TDocPrinter::formatPage(QPainter &painter, bool drawing, QRect &area, int pagenr) {
    // Runs for every page, including pages that are only counted, and this is how CountPrintPages
    // learns the total.
    m_lastPage = qMax(m_lastPage, pagenr);
    const QRect page = area;
    // The text area is shrunk before any early return, so the counting pass and the drawing pass
    // lay out text in the same area and reach the same page count.
    area = QRect(QPoint(page.left() + Mm(kLeft), page.top() + Mm(kTop)),
                 QPoint(page.right() - Mm(kRight), page.bottom() - Mm(kBottom)));
    // Pages that are only laid out, and every page in the counting pass, get no header, no footer
    // and no record.
    if (m_counting || !drawing)
        return;
    DrawnPages << pagenr;
    if (!HeaderAndFooter)
        return;
    painter.save();
    painter.setFont(HeaderFont());
    painter.setPen(Qt::black);
    const int lineH = painter.fontMetrics().height();
    const int x = area.left() + Mm(kIndent);
    const int right = area.right() - Mm(kIndent);
    // operator[] creates the entry for the page on first use.
    QStringList &drawn = DrawnTexts[pagenr];
    // Header: the file name on line 1, line 2 empty.
    int y = area.top() - Mm(kHeader) + Mm(kInner);
    const QStringList header = PrintHeaderLines(FileName, true);
    for (const QString &line : header) {
        // An empty header line is neither drawn nor recorded, but it still takes its line height.
        if (!line.isEmpty()) {
            painter.drawText(QRect(x, y, right - x, lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
            drawn << line;
        }
        y += lineH;
    }
    // Footer: line 1 empty; line 2 the page line on the left, date and time on the right.
    y = area.bottom() + Mm(kFooter) - Mm(kInner) - lineH;
    const QString pageText = PageOfText(pagenr, PageCount);
    const QString dateText = PrintDateTimeText(When);
    painter.drawText(QRect(x, y, right - x, lineH), Qt::AlignLeft | Qt::AlignVCenter, pageText);
    // The same rectangle is used twice, left-aligned for the page text and right-aligned for the
    // date, so the two share one line.
    painter.drawText(QRect(x, y, right - x, lineH), Qt::AlignRight | Qt::AlignVCenter, dateText);
    drawn << pageText << dateText;
    painter.restore();
}

namespace {
// While pages are drawn the editor's margin guide is off: it is an editing
// aid, not part of the page. The editor gets it back afterwards.
class TPrintView {
public:
    explicit TPrintView(QsciScintilla *editor)
        : m_editor(editor), m_edge(editor->SendScintilla(QsciScintillaBase::SCI_GETEDGEMODE)) {
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETEDGEMODE, QsciScintillaBase::EDGE_NONE);
    }
    ~TPrintView() {
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETEDGEMODE,
                                static_cast<unsigned long>(m_edge));
    }
    TPrintView(const TPrintView &) = delete;
    TPrintView &operator=(const TPrintView &) = delete;

private:
    QsciScintilla *m_editor;
    long m_edge;
};
} // namespace

int CountPrintPages(TDocPrinter &printer, QsciScintilla *editor) {
    // An empty or absent editor counts as 0 pages.
    if (!editor || editor->length() == 0)
        return 0;
    const TPrintView view(editor);
    // Measure on an image with the printer's resolution: the printer's page
    // range is set past the end so that no page is drawn, only sized.
    const int dpm = int(printer.resolution() / 0.0254 + 0.5);
    QImage img(1, 1, QImage::Format_RGB32);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    // The caller's page range is saved here and restored after counting.
    const int from = printer.fromPage(), to = printer.toPage();
    printer.setFromTo(1 << 28, 1 << 28);
    // m_counting makes formatPage skip all drawing; m_lastPage starts at 0, so the result is the
    // highest page laid out.
    printer.m_counting = true;
    printer.m_lastPage = 0;
    {
        QPainter p(&img);
        printer.printRange(editor, p);
    }
    printer.m_counting = false;
    printer.setFromTo(from, to);
    return printer.m_lastPage;
}

static void PrepareEditor(QsciScintilla *editor) {
    // Colours printed on a white background.
    editor->SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE,
                          QsciScintillaBase::SC_PRINT_COLOURONWHITE);
}

bool PrintDocument(TDocPrinter &printer, QsciScintilla *editor, int from, int to) {
    if (!editor || editor->length() == 0)
        return false;
    PrepareEditor(editor);
    // The time is taken once, so every page shows the same date and time.
    printer.When = QDateTime::currentDateTime();
    printer.PageCount = CountPrintPages(printer, editor);
    printer.DrawnTexts.clear();
    printer.DrawnPages.clear();
    // The document name is the file name without its directory.
    printer.setDocName(QFileInfo(printer.FileName).fileName());
    // A range of (0, 0) means all pages.
    printer.setFromTo(from, to);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Created after counting, which has already restored the guide with its own TPrintView.
    const TPrintView view(editor);
    const bool ok = printer.printRange(editor);
    QApplication::restoreOverrideCursor();
    // The range is cleared so later previews and counts see every page.
    printer.setFromTo(0, 0);
    return ok;
}

bool PrinterInstalled() {
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

// ---------------------------------------------------------------------------------

void TFormPreview::SetPrintDialogHook(TPrintDialogHook hook) {
    // Replacing the hook affects every TFormPreview.
    DialogHook() = std::move(hook);
}
void TFormPreview::SetPageSetupHook(TPageSetupHook hook) {
    SetupHook() = std::move(hook);
}

TFormPreview::TFormPreview(QWidget *parent)
    : QDialog(parent), m_printer(std::make_unique<TDocPrinter>()) {
    setObjectName(QStringLiteral("FormPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    auto *menu = new QMenuBar(this);
    QMenu *file = menu->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("Print Set&up"), this, [this] { PrintSetup(); });
    QAction *print = file->addAction(QStringLiteral("&Print"), this, [this] { PrintWithDialog(); });
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    file->addAction(QStringLiteral("&Close"), this, &QDialog::reject);
    QMenu *help = menu->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("Help &Topics..."), this,
                    [] { OpenIdeHelp(QStringLiteral("printpreview.htm")); });
    help->addAction(QStringLiteral("&About"), this, [this] {
        if (OnAbout)
            OnAbout();
    });
    lay->setMenuBar(menu);

    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("PreviewToolbar"));
    QAction *printButton =
        tools->addAction(QStringLiteral("Print"), this, [this] { PrintWithDialog(); });
    printButton->setObjectName(QStringLiteral("ActionPrint"));
    tools->addSeparator();
    m_prev = tools->addAction(QStringLiteral("Previous Page"), this,
                              [this] { GoToPage(CurrentPage() - 1); });
    m_prev->setObjectName(QStringLiteral("ActionPrevious"));
    m_prev->setShortcut(QKeySequence(Qt::Key_PageUp));
    m_next = tools->addAction(QStringLiteral("Next Page"), this,
                              [this] { GoToPage(CurrentPage() + 1); });
    m_next->setObjectName(QStringLiteral("ActionNext"));
    m_next->setShortcut(QKeySequence(Qt::Key_PageDown));
    m_zoom = new QComboBox(tools);
    m_zoom->setObjectName(QStringLiteral("ZoomList"));
    m_zoom->addItems(PreviewZoomCaptions());
    m_zoom->setCurrentText(QStringLiteral("100 %"));
    tools->addWidget(m_zoom);
    m_headerFooter = tools->addAction(QStringLiteral("Header and Footer"));
    m_headerFooter->setObjectName(QStringLiteral("ActionHeaderFooter"));
    m_headerFooter->setCheckable(true);
    m_headerFooter->setChecked(true);
    QAction *close = tools->addAction(QStringLiteral("Close Preview"), this, &QDialog::reject);
    close->setObjectName(QStringLiteral("ActionClose"));
    lay->addWidget(tools);

    // The preview widget renders into the dialog's own printer, the same printer that Paint and
    // the print commands use.
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    m_preview->setObjectName(QStringLiteral("Preview"));
    m_preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    lay->addWidget(m_preview, 1);
    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    lay->addWidget(m_status);

    // Keys of the preview; after each the status shows the page.
    auto key = [this](QKeySequence seq, std::function<void()> f) {
        auto *a = new QAction(this);
        a->setShortcut(seq);
        connect(a, &QAction::triggered, this, [this, f] {
            f();
            UpdateStatus();
        });
        addAction(a);
    };
    key(QKeySequence(Qt::Key_Home), [this] { GoToPage(1); });
    key(QKeySequence(Qt::Key_End), [this] { GoToPage(PageCount()); });
    key(QKeySequence(Qt::Key_F1), [] { OpenIdeHelp(QStringLiteral("printpreview.htm")); });

    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &TFormPreview::Paint);
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, &TFormPreview::UpdateStatus);
    connect(m_zoom, &QComboBox::currentTextChanged, this, [this] { ApplyZoom(); });
    connect(m_headerFooter, &QAction::toggled, this, [this](bool on) { SetHeaderAndFooter(on); });
}

TFormPreview::~TFormPreview() {
    delete m_preview; // it paints on the printer, which goes with the members
}

void TFormPreview::SetDocument(QsciScintilla *editor, const QString &fullFileName) {
    m_editor = editor;
    m_printer->FileName = fullFileName;
}

// The printer argument is ignored, and painting goes to m_printer, on which the preview widget was
// built.
void TFormPreview::Paint(QPrinter *) {
    if (!m_editor)
        return;
    PrepareEditor(m_editor);
    m_printer->HeaderAndFooter = m_headerFooter->isChecked();
    m_printer->When = QDateTime::currentDateTime();
    m_printer->PageCount = CountPrintPages(*m_printer, m_editor);
    m_printer->DrawnTexts.clear();
    m_printer->DrawnPages.clear();
    // The range is cleared so the preview shows every page.
    m_printer->setFromTo(0, 0);
    const TPrintView view(m_editor);
    QPainter painter(m_printer.get());
    m_printer->printRange(m_editor, painter);
}

void TFormPreview::RefreshPreview() {
    // updatePreview requests a new paint through Paint; the zoom is then applied again to the new
    // pages.
    m_preview->updatePreview();
    ApplyZoom();
    UpdateStatus();
}

int TFormPreview::Execute() {
    m_printer->HeaderAndFooter = m_headerFooter->isChecked();
    RefreshPreview();
    GoToPage(1);
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void TFormPreview::SetHeaderAndFooter(bool on) {
    // A call from outside sets the action, whose toggled signal calls back with a matching state,
    // so the action and the printer flag never disagree.
    if (m_headerFooter->isChecked() != on) {
        m_headerFooter->setChecked(on); // re-enters through toggled
        return;
    }
    m_printer->HeaderAndFooter = on;
    // The current page is kept across the re-render; GoToPage clamps it if the page count has
    // shrunk.
    const int page = CurrentPage();
    RefreshPreview();
    GoToPage(page);
}

bool TFormPreview::HeaderAndFooter() const {
    return m_headerFooter->isChecked();
}

void TFormPreview::SetZoom(const QString &caption) {
    m_zoom->setCurrentText(caption);
}

void TFormPreview::ApplyZoom() {
    const double factor = PreviewZoomFactor(m_zoom->currentText());
    // A factor of zero or less selects fit-to-width.
    if (factor <= 0) {
        m_preview->setZoomMode(QPrintPreviewWidget::FitToWidth);
    } else {
        m_preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        m_preview->setZoomFactor(factor);
    }
}

int TFormPreview::PageCount() const {
    return m_preview->pageCount();
}
int TFormPreview::CurrentPage() const {
    return m_preview->currentPage();
}

void TFormPreview::GoToPage(int page) {
    // The page is clamped to 1..PageCount; with no pages it stays where it is.
    if (PageCount() > 0)
        m_preview->setCurrentPage(qBound(1, page, PageCount()));
    UpdateStatus();
}

QString TFormPreview::StatusText() const {
    return m_status->currentMessage();
}

void TFormPreview::UpdateStatus() {
    const int n = CurrentPage(), total = PageCount();
    // With 0 pages, Next is off because n < 0 is false.
    m_prev->setEnabled(n > 1);
    m_next->setEnabled(n < total);
    m_status->showMessage(PageOfText(n, total));
}

bool TFormPreview::PrintAll() {
    if (!m_editor)
        return false;
    m_printer->HeaderAndFooter = m_headerFooter->isChecked();
    return PrintDocument(*m_printer, m_editor, 0, 0);
}

bool TFormPreview::PrintWithDialog() {
    if (!m_editor)
        return false;
    m_printer->HeaderAndFooter = m_headerFooter->isChecked();
    // At least 1, so the dialog range stays valid for an empty document; PrintDocument still
    // refuses to print one.
    const int count = qMax(1, CountPrintPages(*m_printer, m_editor));
    TPrintChoice choice = TPrintChoice::Cancelled;
    int from = 1, to = count;
    if (DialogHook()) {
        // When the hook returns false, the job is cancelled whatever choice it set.
        if (!DialogHook()(*m_printer, count, choice, from, to))
            choice = TPrintChoice::Cancelled;
    } else {
        // The range is set only so the dialog shows it, and it is cleared after the dialog closes.
        m_printer->setFromTo(1, count);
        QPrintDialog dlg(m_printer.get(), this);
        dlg.setMinMax(1, count);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dlg.exec() == QDialog::Accepted) {
            switch (dlg.printRange()) {
            case QAbstractPrintDialog::AllPages:
                choice = TPrintChoice::All;
                break;
            case QAbstractPrintDialog::PageRange:
                choice = TPrintChoice::Pages;
                from = dlg.fromPage();
                to = dlg.toPage();
                break;
            default:
                // Other ranges, such as a selection or the current page, give Other, which prints
                // nothing.
                choice = TPrintChoice::Other;
                break;
            }
        }
        m_printer->setFromTo(0, 0);
    }
    bool ok = false;
    if (choice == TPrintChoice::All)
        ok = PrintDocument(*m_printer, m_editor, 0, 0);
    else if (choice == TPrintChoice::Pages && from >= 1 && to >= from)
        ok = PrintDocument(*m_printer, m_editor, from, to);
    return ok;
}

bool TFormPreview::PrintSetup() {
    bool ok;
    if (SetupHook()) {
        ok = SetupHook()(*m_printer);
    } else {
        QPageSetupDialog dlg(m_printer.get(), this);
        ok = dlg.exec() == QDialog::Accepted;
    }
    // The zoom and the header and footer apply again to the new page.
    m_printer->HeaderAndFooter = m_headerFooter->isChecked();
    RefreshPreview();
    return ok;
}

} // namespace quillpad
