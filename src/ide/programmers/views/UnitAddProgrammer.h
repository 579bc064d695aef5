#pragma once
// The add-programmer wizard window (TFormAddProgrammer) over
// TAddProgrammerWizard.
//
// Wiring (the options dialog and the main window's "Install New Programmer..."):
//   TFormAddProgrammer w(programmers, parent);
//   w.Wizard().ApplicationFolder = <IDE folder>; w.Wizard().FirstFolder = <compiler folder>;
//   w.SetFolderSearch(<folder search dialog>);
//   w.AddNew()      -> true when an entry was added and selected
//   w.EditCurrent() -> true when the current entry was changed
#include "cAddProgrammer.h"
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace quillpad {
class TProgrammer;

class TFormAddProgrammer : public QDialog {
    Q_OBJECT
public:
    using TFolderSearch =
        std::function<bool(const QString &caption, const QString &fileName, QString &folder)>;

    explicit TFormAddProgrammer(TProgrammer &programmers, QWidget *parent = nullptr);

    TAddProgrammerWizard &Wizard() { return m_wizard; }
    void SetFolderSearch(TFolderSearch search) { m_wizard.OnFolderSearch = std::move(search); }

    // Shows the wizard at a page with a caption; true when it ended with OK.
    bool Open(int startPage, const QString &caption);
    // "Add New Programmer...": page 0; on OK the entry is stored and selected.
    bool AddNew(const QString &caption = QStringLiteral("Add New Programmer"));
    // "Edit...": page 4 preset with the current entry; on OK it is updated.
    bool EditCurrent();

    // Page shown and the window's controls (read back by tests).
    int CurrentPage() const;
    QString TitleText() const;
    QPushButton *NextButton() const { return m_next; }
    QPushButton *BackButton() const { return m_back; }
    QPushButton *CancelButton() const { return m_cancel; }

    // Wizard actions as the buttons do them.
    void ClickNext();
    void ClickBack();
    void ClickCancel();

private:
    void Refresh();
    void TakeFields();

    TProgrammer &m_programmers;
    TAddProgrammerWizard m_wizard;
    bool m_refreshing = false;

    QLabel *m_title = nullptr;
    QStackedWidget *m_pages = nullptr;
    QListWidget *m_list = nullptr, *m_modes = nullptr;
    QRadioButton *m_install = nullptr, *m_custom = nullptr;
    QCheckBox *m_maximize = nullptr, *m_start = nullptr;
    QLineEdit *m_name = nullptr, *m_exe = nullptr, *m_params = nullptr;
    QLabel *m_folder = nullptr, *m_exampleLink = nullptr, *m_example = nullptr;
    QPushButton *m_back = nullptr, *m_next = nullptr, *m_cancel = nullptr;
};

} // namespace quillpad
