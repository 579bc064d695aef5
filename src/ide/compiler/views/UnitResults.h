#pragma once
// TFormResults: the "Results" panel. Owns the compile operation's core
// (TCompileResults) and shows its entries with the colour and bold of their
// display strings; double-click jumps, "Copy All", "Close Results".
#include "cResults.h"
#include <QColor>
#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QLabel;

namespace quillpad {
class TCompilerOptions;

// Colour and bold of a display string in the small HTML subset
// (<font color="#RRGGBB">, <b>), and its text without the tags.
struct TDisplayStyle {
    QString Text;
    QColor Color; // invalid when none
    bool Bold = false;
};
TDisplayStyle ParseDisplayString(const QString &display);

class TFormResults : public QWidget {
    Q_OBJECT
public:
    explicit TFormResults(TCompilerOptions &options, QWidget *parent = nullptr);

    TCompileResults &Core() { return m_core; }
    QListWidget *List() const { return m_list; }
    int HeaderHeight() const;

    // The fields the main window sets before Compile.
    QString &SourceFile() { return m_core.SourceFile; }
    QString &ExtraOptions() { return m_core.ExtraOptions; }
    QString &TargetDevice() { return m_core.TargetDevice; }
    bool &ICDBuild() { return m_core.ICDBuild; }
    const QString &HexFile() const { return m_core.HexFile; }
    bool NoCompileErrors() const { return m_core.NoCompileErrors; }
    bool AssemblerOk() const { return m_core.AssemblerOk; }

    bool Compile();
    void JumpToFirstError() { m_core.JumpToFirstError(); }
    void SetWaitCallback(std::function<void()> cb) { m_core.SetWaitCallback(std::move(cb)); }
    // Rebuilds the list from the core's entries.
    void ShowEntries();
    void CopyAll() const;
    // Double-click on a row, as the list does.
    void ActivateRow(int row);

signals:
    void StatusText(const QString &text);
    void JumpToItem(TResultItem *item, bool byUser);
    void CloseRequested();

private:
    TCompileResults m_core;
    QWidget *m_header = nullptr;
    QListWidget *m_list = nullptr;
};

} // namespace quillpad
