#pragma once
#include <QString>
class QWidget;

namespace velmar {

enum class TMsgKind { Warning, Error, Information, Confirmation };
enum TMsgButton { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbRetry = 16 };
enum class TMsgResult { OK, Cancel, Retry, Yes, No };

// Window title: the kind word; main instruction: title; content: text.
TMsgResult MessageDlg(QWidget *parent, const QString &title, const QString &text, TMsgKind kind,
                      int buttons);
QString MsgKindWord(TMsgKind kind);

// Tests and console front ends answer message boxes without showing them.
using TMsgHook = TMsgResult (*)(const QString &title, const QString &text, TMsgKind kind,
                                int buttons);
void SetMessageDlgHook(TMsgHook hook);

// "Segoe UI", else "Tahoma", "Arial", "MS Sans Serif", else the desktop's font;
// applied recursively to labels, buttons, combo boxes, group boxes, check boxes
// and tab/page controls.
void SetDialogFont(QWidget *window);
QString DialogFontFamily();

} // namespace velmar
