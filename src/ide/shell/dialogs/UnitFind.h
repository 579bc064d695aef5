#pragma once
// The non-modal find and replace dialogs of the main window. They only hold
// the search settings and report their buttons; TEditFind does the work.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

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
    QLineEdit *fEditReplace = nullptr;
    QPushButton *fButtonReplace = nullptr;
    QPushButton *fButtonReplaceAll = nullptr;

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

    QLineEdit *EditReplace() const { return fEditReplace; }
    QPushButton *ButtonReplace() const { return fButtonReplace; }
    QPushButton *ButtonReplaceAll() const { return fButtonReplaceAll; }

signals:
    void ReplaceClicked();
    void ReplaceAllClicked();
};
