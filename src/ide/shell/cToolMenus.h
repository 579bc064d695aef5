#pragma once
// TToolMenus: the commands that start the suite's other programs (the loader
// with its options, information and help, Linetalk, Quintor, Forgemark) and
// the entries shown, greyed or hidden by what is installed.
#include "cExternalTools.h"

#include <QString>
#include <functional>

namespace quillpad {

class TMainActions;
class TMcuToolbar;
class TProgrammer;

class TToolMenus {
public:
    // The loader starts with the processor and port of the MCU toolbar.
    TToolMenus(TMainActions &actions, TProgrammer &programmer, const TMcuToolbar &mcu,
               const QString &applicationFolder);

    TExternalTools &Tools() { return m_tools; }
    // The file of the document shown ("" without one or for a new document).
    std::function<QString()> ShownFile;

    // A loader that ships beside the IDE is found there without a search.
    void FindShippedLoader();
    // Shows and enables the entries by what is installed (printing: whether
    // a printer is).
    void Refresh(bool printing);
    // "Information" speaks to the loader only.
    void RefreshInformationButton();

private:
    TMainActions &m_actions;
    TProgrammer &m_programmer;
    const TMcuToolbar &m_mcu;
    QString m_applicationFolder;
    TExternalTools m_tools;
};

} // namespace quillpad
