#pragma once
// Printing of a document and the "Print Preview" window (TFormPreview).
//
// Main window wiring (print commands are enabled only when PrinterInstalled()):
//   - before any print command: SetDocument(editor, fullFileName);
//   - toolbar "Print": PrintAll(); "&Print" (Ctrl+P): PrintWithDialog();
//   - "Print Pre&view...": Execute(); "Print Set&up...": PrintSetup();
//   - OnAbout: shows the About box from the preview's Help menu.
#include <QDateTime>
#include <QDialog>
#include <QMap>
#include <QPointer>
#include <Qsci/qsciprinter.h>
#include <functional>

class QsciScintilla;
class QComboBox;
class QAction;
class QLabel;
class QPrintPreviewWidget;
class QStatusBar;

namespace quillpad {

// The printing component: QScintilla's printer with the page margins,
// the header and the footer.
class TDocPrinter : public QsciPrinter {
public:
    TDocPrinter();

    QString FileName; // full file name shown in the header
    bool HeaderAndFooter = true;
    int PageCount = 0; // "$PAGECOUNT$" of the pass being drawn
    QDateTime When;    // "$DATETIME$"

    void formatPage(QPainter &painter, bool drawing, QRect &area, int pagenr) override;

    // Texts drawn as header or footer, by page number (last pass).
    QMap<int, QStringList> DrawnTexts;
    // Page numbers whose text was drawn (last pass).
    QList<int> DrawnPages;

    // Millimetres to device pixels at the printer's resolution.
    int Mm(double mm) const;

private:
    bool m_counting = false;
    int m_lastPage = 0;
    friend int CountPrintPages(TDocPrinter &, QsciScintilla *);
};

// Pages the document takes with this printer's layout, without printing.
int CountPrintPages(TDocPrinter &printer, QsciScintilla *editor);
// Prints pages from..to (0, 0 = all) of the editor's text. False when
// nothing could be printed.
bool PrintDocument(TDocPrinter &printer, QsciScintilla *editor, int from, int to);
// At least one printer is installed.
bool PrinterInstalled();

// What the print dialog answered.
enum class TPrintChoice { Cancelled, All, Pages, Other };

class TFormPreview : public QDialog {
    Q_OBJECT
public:
    explicit TFormPreview(QWidget *parent = nullptr);
    ~TFormPreview() override;

    // Connects the printing component to the editor (text, font, highlighter).
    void SetDocument(QsciScintilla *editor, const QString &fullFileName);
    TDocPrinter &Printer() { return *m_printer; }

    // The preview, modally and maximised.
    int Execute();
    // Toolbar "Print": all pages, no dialog.
    bool PrintAll();
    // "&Print": the print dialog with the page range 1..page count; "All"
    // prints everything, "Pages" from-to, other choices nothing.
    bool PrintWithDialog();
    // "Print Set&up": the page setup dialog, then the preview is rebuilt.
    bool PrintSetup();

    // Preview state.
    void SetHeaderAndFooter(bool on);
    bool HeaderAndFooter() const;
    void SetZoom(const QString &caption);
    void RefreshPreview();
    int PageCount() const;
    int CurrentPage() const;
    void GoToPage(int page);
    QString StatusText() const;
    QPrintPreviewWidget *PreviewWidget() const { return m_preview; }

    std::function<void()> OnAbout;

    // Tests answer the print dialog: set the choice and range, may redirect
    // the printer's output; false cancels.
    using TPrintDialogHook = std::function<bool(QPrinter &printer, int pageCount,
                                                TPrintChoice &choice, int &from, int &to)>;
    static void SetPrintDialogHook(TPrintDialogHook hook);
    using TPageSetupHook = std::function<bool(QPrinter &printer)>;
    static void SetPageSetupHook(TPageSetupHook hook);

private:
    void Paint(QPrinter *printer);
    void UpdateStatus();
    void ApplyZoom();

    std::unique_ptr<TDocPrinter> m_printer;
    QPointer<QsciScintilla> m_editor;
    QPrintPreviewWidget *m_preview = nullptr;
    QComboBox *m_zoom = nullptr;
    QAction *m_prev = nullptr, *m_next = nullptr, *m_headerFooter = nullptr;
    QStatusBar *m_status = nullptr;
};

} // namespace quillpad
