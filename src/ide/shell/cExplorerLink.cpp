/*
 * Connects the code explorer and its parse schedule to the editor pane, the document list, the
 * highlighting and the status panel. The explorer's signals drive the gutter marks, the saved
 * folding of the current item and restyling. The schedule's callbacks say which text to parse and
 * which source and devices to scan. m_jumping keeps the duplicate reports away from the marks
 * while GotoDeclaration moves the caret, and two counters let KeyReleased tell a key that changed
 * the text from one that did not.
 */
#include "cExplorerLink.h"

#include "UnitExplorer.h"
#include "cDocuments.h"
#include "cEditorPane.h"
#include "cEditorSettings.h"
#include "cExplorerSchedule.h"
#include "cHighlighting.h"
#include "cMcuToolbar.h"
#include "cPaths.h"
#include "cPicLexer.h"
#include "cStatusPanel.h"

#include <Qsci/qsciscintilla.h>

namespace quillpad {

TExplorerLink::TExplorerLink(const TParts &parts, QObject *parent) : QObject(parent), m(parts) {
    WireExplorer();
    WireSchedule();
}

void TExplorerLink::WireExplorer() {
    TFormExplorer *explorer = &m.Explorer;
    connect(explorer, &TFormExplorer::DeclarationClicked, this, &TExplorerLink::GotoDeclaration);
    // The expansion state is stored in the current item's Folding, so it stays with that document.
    connect(explorer, &TFormExplorer::CategoryToggled, this, [this] {
        if (TFileItem *it = m.Docs.Current())
            m.Explorer.SaveExpansion(it->Folding);
    });
    connect(explorer, &TFormExplorer::SortChanged, this, [this] {
        if (TFileItem *it = m.Docs.Current()) {
            m.Explorer.SaveExpansion(it->Folding);
            m.Explorer.Refresh(it->Folding);
        }
    });
    // A duplicate report arrives as BeforeReport, then Duplicate for each line, then AfterReport.
    // During a jump all three are ignored, so only the jump's own mark stays.
    connect(explorer, &TFormExplorer::BeforeReport, this, [this] {
        if (!m_jumping)
            m.Pane.ClearDuplicateMarks();
    });
    connect(explorer, &TFormExplorer::Duplicate, this, [this](int, int line) {
        if (!m_jumping)
            m.Pane.MarkDuplicate(line);
    });
    connect(explorer, &TFormExplorer::AfterReport, this, [this] {
        if (!m_jumping)
            m.Status.ShowDuplicates(m.Explorer.HasDuplicates());
    });
    connect(explorer, &TFormExplorer::Refreshed, this, [this] {
        if (m.Options.AutoCorrect)
            m.Highlighting.Lexer()->Restyle();
    });
    // Returns true with the declared spelling in shown when AutoCorrect is on and the explorer
    // knows the identifier. False leaves the text as typed.
    m.Highlighting.SetIdentifierHook([this](std::string_view text, std::string &shown) {
        const std::string *s = m.Options.AutoCorrect ? m.Explorer.LookupSpelling(text) : nullptr;
        if (s)
            shown = *s;
        return s != nullptr;
    });
}

void TExplorerLink::WireSchedule() {
    // Assembler documents are not parsed.
    m.Schedule.Shown = [this]() -> QByteArray * {
        TFileItem *it = m.Docs.Current();
        return it && !m.Highlighting.IsAssemblerFile(it->FileName) ? &it->Folding : nullptr;
    };
    m.Schedule.Text = [this] { return m.Pane.Bytes(); };
    m.Schedule.ScanSource = [this](QString &file, QStringList &devices) {
        const TFileItem *it = m.Docs.Current();
        // False when no document is current.
        if (!it)
            return false;
        file = velmar::ChangeExtension(it->FileName, QStringLiteral(".asm"));
        devices << m.Mcu.Devices();
        return true;
    };
}

void TExplorerLink::GotoDeclaration(int line) {
    if (m.Schedule.Parsing())
        return;
    // Marks are cleared and set while m_jumping is on. Duplicates are redrawn afterwards only when
    // there are any and no parse is running.
    m_jumping = true;
    m.Pane.ClearMarks();
    m.Pane.MarkDeclaration(line);
    m.Pane.GotoLine(line);
    m_jumping = false;
    if (m.Explorer.HasDuplicates() && !m.Schedule.Parsing())
        DrawDuplicateMarks();
    m.Pane.Editor()->setFocus();
}

void TExplorerLink::DrawDuplicateMarks() {
    m.Pane.ClearMarks();
    m.Explorer.ReportDuplicates();
}

// A key that is no caret move and changed nothing since KeyPressed (the counters are equal) asks
// for a parse. An arrow or page key, or a key that changed the text (TextChanged already asked for
// a parse), redraws the duplicate marks instead.
void TExplorerLink::KeyReleased(int key) {
    const bool nav = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Left ||
                     key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (!nav && m_textChanges == m_textChangesAtKey)
        m.Schedule.RequestParse(false);
    else if (m.Explorer.HasDuplicates() && !m.Schedule.Parsing())
        DrawDuplicateMarks();
}

void TExplorerLink::TextChanged() {
    ++m_textChanges;
    m.Schedule.RequestParse(false);
}

} // namespace quillpad
