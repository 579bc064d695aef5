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

    TCompileResults &Core() { return fCore; }
    QListWidget *List() const { return fList; }
    int HeaderHeight() const;

    // The fields the main window sets before Compile.
    QString &SourceFile() { return fCore.SourceFile; }
    QString &ExtraOptions() { return fCore.ExtraOptions; }
    QString &TargetDevice() { return fCore.TargetDevice; }
    bool &ICDBuild() { return fCore.ICDBuild; }
    const QString &HexFile() const { return fCore.HexFile; }
    bool NoCompileErrors() const { return fCore.NoCompileErrors; }
    bool AssemblerOk() const { return fCore.AssemblerOk; }

    bool Compile();
    void JumpToFirstError() { fCore.JumpToFirstError(); }
    void SetWaitCallback(std::function<void()> cb) { fCore.SetWaitCallback(std::move(cb)); }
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
    TCompileResults fCore;
    QWidget *fHeader = nullptr;
    QListWidget *fList = nullptr;
};

} // namespace quillpad
