/*
 * Owns the editor's lexer and the two highlighter settings it reads, one for Basic and one for
 * assembler, and chooses between them by file extension. Before use, the assembler settings take
 * their attributes and keyword case from the Basic ones through ShareAttributes, so only the Basic
 * settings are copied to and from the editor options. Export writes HTML or RTF with whichever of
 * the two settings applies.
 */
#include "cHighlighting.h"

#include "cEditorSettings.h"
#include "cExporter.h"
#include "cPaths.h"
#include "cPicLexer.h"
#include "cStartupFiles.h"

#include <QFontDatabase>
#include <Qsci/qsciscintilla.h>

namespace quillpad {

namespace {
// The editor's font: the chosen family when it is installed, else the
// desktop's fixed-width font (DejaVu Sans Mono on Debian) rather than whatever
// thin face the font matcher would put in its place.
QFont EditorFont(const QString &family, int pointSize) {
    QFont font;
    // The family match ignores case; the point size is applied in both branches.
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        font = QFont(family, pointSize);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(pointSize);
    }
    font.setStyleHint(QFont::Monospace);
    return font;
}
} // namespace

THighlighting::THighlighting(QsciScintilla *editor, const QString &applicationFolder,
                             QObject *parent)
    : m_lexer(new TPicLexer(m_basic, m_asm, parent)),
      m_asmExt(ReadAssemblerExtensions(applicationFolder)) {
    editor->setLexer(m_lexer);
}

bool THighlighting::IsAssemblerFile(const QString &name) const {
    // The extension is compared in lower case and without its dot, so "Main.ASM" checks "asm". A
    // name without an extension is never assembler.
    QString ext = velmar::ExtractFileExt(name).toLower();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return !ext.isEmpty() && m_asmExt.contains(ext);
}

bool THighlighting::Select(const QString &fileName, const QString &device) {
    const TPicLexer::TMode before = m_lexer->Mode();
    const bool assembler = IsAssemblerFile(fileName);
    if (assembler) {
        // The keyword list depends on the device, so it is chosen again on every Select, even when
        // the mode stays the same.
        m_asm.ChooseKeywordList(device);
        ShareAttributes();
        m_lexer->SetMode(TPicLexer::TMode::Assembler);
    } else {
        m_lexer->SetMode(TPicLexer::TMode::Basic);
    }
    // The styles change only with the language; the keyword list of the
    // assembler needs a repaint only.
    if (m_lexer->Mode() != before)
        m_lexer->ApplyAttributes();
    else
        m_lexer->Restyle();
    return assembler;
}

void THighlighting::Apply(const TEditorSettings &options) {
    // Only the Basic settings are taken from the options; the assembler settings follow them at
    // the next ShareAttributes.
    m_basic.Assign(options.Highlighter);
    m_basic.SetKeywordCase(options.Highlighter.KeywordCase());
    m_lexer->SetEditorFont(EditorFont(options.UsableFont(options.Font.Name), options.Font.Size));
}

void THighlighting::ApplyAttributes() {
    ShareAttributes();
    m_lexer->ApplyAttributes();
}

void THighlighting::CopyTo(TEditorSettings &options) const {
    options.Highlighter.Assign(m_basic);
    options.Highlighter.SetKeywordCase(m_basic.KeywordCase());
}

void THighlighting::ShareAttributes() {
    m_asm.ShareAttributes(m_basic);
    m_asm.SetKeywordCase(m_basic.KeywordCase());
}

QByteArray THighlighting::Export(const QString &fileName, const QByteArray &utf8, bool html,
                                 const QString &title, const QString &device) {
    const bool asmDoc = IsAssemblerFile(fileName);
    // For an assembler document, the assembler settings with the device's keywords are passed and
    // the Basic ones are passed as nullptr. For any other document it is the reverse.
    if (asmDoc) {
        m_asm.ChooseKeywordList(device);
        m_asm.ShareAttributes(m_basic);
    }
    return ExportDocument(html ? TExportFormat::Html : TExportFormat::Rtf, QString::fromUtf8(utf8),
                          asmDoc ? nullptr : &m_basic, asmDoc ? &m_asm : nullptr, title);
}

} // namespace quillpad
