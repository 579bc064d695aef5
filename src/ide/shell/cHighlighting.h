#pragma once
// THighlighting: the editor's two highlighters (PICBASIC and assembler)
// behind one lexer: which of them a document gets by its extension, the
// user's colours and font, and a document exported with the same colours.
#include "SynHighlighterPICASM.h"
#include "SynHighlighterPICBasic.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QObject;
class QsciScintilla;

namespace quillpad {

class TEditorSettings;
class TPicLexer;

class THighlighting {
public:
    // The lexer is set on the editor and goes with parent; the assembler's
    // extensions are read from the IDE's folder.
    THighlighting(QsciScintilla *editor, const QString &applicationFolder, QObject *parent);
    THighlighting(const THighlighting &) = delete;
    THighlighting &operator=(const THighlighting &) = delete;

    TPicLexer *Lexer() const { return m_lexer; }
    bool IsAssemblerFile(const QString &name) const;
    // Gives the document of fileName its highlighter (the assembler's keyword
    // list is the device's); true for assembler.
    bool Select(const QString &fileName, const QString &device);
    // Takes the user's colours, keyword case and font; the editor shows the
    // colours with ApplyAttributes.
    void Apply(const TEditorSettings &options);
    void ApplyAttributes();
    // The settings dialog starts from the highlighter as it is shown.
    void CopyTo(TEditorSettings &options) const;
    // The assembler takes the PICBASIC colours and case again.
    void ShareAttributes();
    // PBPL's long words.
    void SetLongWords(bool on) { m_basic.SetLongWords(on); }
    // Identifiers shown in another spelling (the declared one).
    void SetIdentifierHook(TIdentifierHook hook) { m_basic.SetIdentifierHook(std::move(hook)); }
    // A document's text highlighted as HTML or RTF; title goes into the HTML head.
    QByteArray Export(const QString &fileName, const QByteArray &utf8, bool html,
                      const QString &title, const QString &device);

private:
    TSynPICBasic m_basic;
    TSynPicASM m_asm;
    TPicLexer *m_lexer;
    QStringList m_asmExt;
};

} // namespace quillpad
