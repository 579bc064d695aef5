#pragma once
// TFormBreakProp, "Properties" of a breakpoint: its pass count (digits only)
// and whether the count starts again when the breakpoint stops the program.
#include "cICDTypes.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace quillpad {

class TFormBreakProp : public QDialog {
    Q_OBJECT
public:
    explicit TFormBreakProp(velmar::TBreakpointItem &item, QWidget *parent = nullptr);
    QLineEdit *PassCountBox() const { return m_pass; }
    QCheckBox *CountAgainBox() const { return m_again; }
    // OK: stores the pass count (0 when empty) and the check box, and starts
    // the hit counter again from 0.
    void accept() override;

private:
    velmar::TBreakpointItem &m_item;
    QLineEdit *m_pass = nullptr;
    QCheckBox *m_again = nullptr;
};

} // namespace quillpad
