#pragma once
// Forgemark's window: four pages from the MPASM and device folders to a
// finished model file. The rules live in TModels; this class only wires.
#include "cModel.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace forgemark {

class TModelBuilderWindow : public QDialog {
    Q_OBJECT
public:
    // The window owns the model builder; the folders are what the lookups found
    // ("" when not found).
    TModelBuilderWindow(const QString &mpasmFolder, const QString &deviceFolder,
                        std::unique_ptr<TModels> models, QWidget *parent = nullptr);
    ~TModelBuilderWindow() override;

    // Asks for a monitor file (start folder, Qt filter); "" when cancelled.
    // Tests answer it without showing a dialog.
    using TOpenDialog = std::function<QString(QWidget *, const QString &, const QString &)>;
    static void SetOpenDialogHook(TOpenDialog hook);

    int PageIndex() const;
    QString MonitorPath() const { return m_monitorPath; }
    QString ModelPath() const { return m_modelPath; }
    TModels &Models() { return *m_models; }

public slots:
    void ButtonNextClick();
    void ButtonChangeClick();
    void ButtonCloseClick();
    void ButtonBackClick();
    void ButtonLeftOutClick();
    void FilterChange(const QString &text);

private:
    void FormShow();
    void SetPathLabel(QLabel *label, const QString &path);
    void SetError(QLabel *label, const QString &text);
    void CandidateFound(const TModelItem &item);
    void UpdateButtons();
    // The selected device when its row is shown, else "".
    QString SelectedDevice() const;

    std::unique_ptr<TModels> m_models;
    QString m_monitorPath;
    QString m_modelPath;
    QString m_dialogFolder;

    QStackedWidget *m_pageControl1 = nullptr;
    QPushButton *m_buttonBack = nullptr;
    QPushButton *m_buttonNext = nullptr;
    QPushButton *m_buttonLeftOut = nullptr;
    QLineEdit *m_editFilter = nullptr;
    QPushButton *m_buttonClose = nullptr;
    QPushButton *m_buttonChange = nullptr;
    QLabel *m_labelMPASM = nullptr;
    QLabel *m_labelDevice = nullptr;
    QLabel *m_labelStart = nullptr;
    QListWidget *m_listBox1 = nullptr;
    QLabel *m_labelStatus = nullptr;
    QLabel *m_labelMonitor = nullptr;
    QLabel *m_labelModel = nullptr;
};

} // namespace forgemark
