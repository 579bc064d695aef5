#pragma once
// The non-modal find and replace dialogs of the main window. They only hold
// the search settings and report their buttons; TEditFind does the work.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quillpad {

struct TSearchOptions {
    bool MatchCase = false;
    bool WholeWord = false;
    bool Down = true; // "Up" searches towards the start of the text
};

class TFormFind : public QDialog {
    Q_OBJECT
public:
    explicit TFormFind(QWidget *parent = nullptr);

    QString FindText() const;
    void SetFindText(const QString &text);
    TSearchOptions Options() const;
    void SetOptions(const TSearchOptions &options);

    QLineEdit *EditFind = nullptr;
    QCheckBox *CheckWholeWord = nullptr;
    QCheckBox *CheckCase = nullptr;
    QRadioButton *RadioUp = nullptr;
    QRadioButton *RadioDown = nullptr;
    QPushButton *ButtonFindNext = nullptr;
    QPushButton *ButtonCancel = nullptr;

signals:
    void FindNextClicked();

protected:
    TFormFind(QWidget *parent, bool withReplace);
    QLineEdit *m_editReplace = nullptr;
    QPushButton *m_buttonReplace = nullptr;
    QPushButton *m_buttonReplaceAll = nullptr;

private:
    void Build(bool withReplace);
    void UpdateButtons();
};

class TFormReplace : public TFormFind {
    Q_OBJECT
public:
    explicit TFormReplace(QWidget *parent = nullptr);

    QString ReplaceText() const;
    void SetReplaceText(const QString &text);

    QLineEdit *EditReplace() const { return m_editReplace; }
    QPushButton *ButtonReplace() const { return m_buttonReplace; }
    QPushButton *ButtonReplaceAll() const { return m_buttonReplaceAll; }

signals:
    void ReplaceClicked();
    void ReplaceAllClicked();
};

} // namespace quillpad
