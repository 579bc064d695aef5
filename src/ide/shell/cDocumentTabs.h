#pragma once
// TDocumentTabs: keeps the tab bar in step with TDocumentList: one tab per
// document in the list's order, the selected tab is the current document.
// What a switch shows is the host's (the window, or a test fake).
#include <QObject>
#include <QString>

class QTabBar;

namespace quillpad {

class TDocumentList;
class TFileItem;

// What the tabs ask of the window around a switch.
class TDocumentTabsHost {
public:
    virtual ~TDocumentTabsHost() = default;
    // Keeps the shown document's caret, command line and explorer state.
    virtual void StoreShown() = 0;
    // Shows the selected tab's document after the selection changed.
    virtual void ShowSelected() = 0;
    // Before a document is added by Show: the marks and results of the old one go.
    virtual void BeforeOpen() = 0;
    // Puts an item's text into the editor (it becomes the shown document).
    virtual void ShowItem(TFileItem &item) = 0;
    // A document was added by Show and is selected and shown.
    virtual void Opened(TFileItem &item) = 0;
    // The close request of a tab's button, for the selected document.
    virtual void CloseSelected() = 0;
};

class TDocumentTabs : public QObject {
    Q_OBJECT
public:
    TDocumentTabs(QTabBar *tabs, TDocumentList &docs, TDocumentTabsHost &host);

    // How Show brings in a document that is not open: read from its file, or
    // as a new document of that name not yet on disk.
    enum class THow { FromDisk, AsNew };
    enum class TShown { Activated, Opened, Failed };
    // Selects the tab of an open document; else keeps the shown one and
    // opens the document in a new tab.
    TShown Show(const QString &fileName, THow how);
    // Keeps the shown document and opens one in a new tab, open or not
    // (a new document may share its name with another).
    TShown Open(const QString &fileName, THow how);
    // Adds a document's tab without selecting it (a session's files).
    bool Append(const QString &fileName);

    int Current() const;
    int Count() const;
    void Select(int index); // stores and shows through the host
    void Next();            // the next tab, round
    // Selects a tab without telling the host (the caller shows what it needs).
    void SelectQuietly(int index);
    QString Caption(int index) const;
    // The caption and tool tip of a tab; the modified mark ("*") follows.
    void SetCaption(int index, const QString &caption);
    void RefreshMarks();

    // Closes the current document (its question first); false when it stayed.
    bool CloseCurrent(bool prompt);
    // Closes every document from the first; false when one stayed open.
    bool CloseAll(bool prompt);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTabBar *m_tabs;
    TDocumentList &m_docs;
    TDocumentTabsHost &m_host;
    bool m_switching = false; // tab selection changed by code
};

} // namespace quillpad
