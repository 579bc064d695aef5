#pragma once
// The debugger's message dialogs: caption "ICD Message", a bold heading, the
// message texts, "What do you want to do?" and underlined links with arrow
// images, each link ending the dialog with its result. Escape is the return
// link. Tests answer through a hook without showing anything.
#include "cICDViewData.h"

#include <QDialog>
#include <functional>

class QLabel;

namespace quillpad {

class TFormICDMessage : public QDialog {
    Q_OBJECT
public:
    TFormICDMessage(const icdview::TICDMessageSpec &spec, QWidget *parent = nullptr);

    const icdview::TICDMessageSpec &Spec() const { return m_spec; }
    icdview::TICDDlgResult Result() const { return m_result; }
    // The link labels, in order (tests click them).
    QList<QLabel *> Links() const { return m_links; }
    void ChooseLink(int index);

    // Shows the dialog modally (or asks the hook) and returns the chosen result.
    static icdview::TICDDlgResult Execute(QWidget *parent, const icdview::TICDMessageSpec &spec);
    using THook = std::function<icdview::TICDDlgResult(const icdview::TICDMessageSpec &)>;
    static void SetHook(THook hook);

protected:
    void reject() override;

private:
    icdview::TICDMessageSpec m_spec;
    icdview::TICDDlgResult m_result = icdview::TICDDlgResult::Cancel;
    QList<QLabel *> m_links;
};

// The dialog for a non-zero result code (one per closing of the debugger).
// ICD Compile gives Yes, ICD Compile and Program No, the help link Help (the
// help topic has then been opened), return Cancel.
icdview::TICDDlgResult ShowICDError(QWidget *parent, int code);
// "ICD Shutdown": OK means shut the debugger down and go on.
icdview::TICDDlgResult ShowICDShutdown(QWidget *parent);
// "ICD Serial Settings" for the program's oscillator entry.
void ShowICDSerialSettings(QWidget *parent, const velmar::TOscItem &osc);
// Opens the connection-help topic in the help window.
bool OpenICDHelpTopic();

} // namespace quillpad
