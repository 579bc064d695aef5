#pragma once
// Folder browser component shared by Quillpad and Quintor.
#include <QColor>
#include <QObject>
#include <QString>
#include <functional>
class QWidget;

namespace velmar {

class TFolderDlg : public QObject {
    Q_OBJECT
public:
    explicit TFolderDlg(QWidget *owner = nullptr);

    QString Title;
    QString Caption;
    QString Selection;
    int Root = 0;
    int Options = 0;
    bool Center = true;
    bool EnableOKButton = true;
    QString StatusText;
    bool FitStatusText = true;
    bool ShowSelectionInStatus = false;
    int ImageIndex = -1;
    std::function<void(const QString &)> OnSelChanged;
    std::function<void()> OnCreate;

    bool Execute();
    // Stores the path; an existing folder not ending in a separator gets one.
    void SetSelection(const QString &path);
    void SetCaption(const QString &text) { Caption = text; }
    QString GetSelectedPath() const;

    // Tests answer the browser without showing it: return true and set the path.
    using TBrowseHook = std::function<bool(TFolderDlg &, QString &chosen)>;
    static void SetBrowseHook(TBrowseHook hook);

private:
    QWidget *m_owner;
    QString m_chosen;
};

// `wanted` as a text colour on `background`: kept when it stands out enough,
// else moved to the light or dark side of the background with its hue kept,
// so that a colour chosen for light windows stays readable on dark ones.
QColor ReadableColour(const QColor &wanted, const QColor &background);

} // namespace velmar
