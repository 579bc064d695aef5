/*
 * Wires the external-tool commands to TExternalTools and shows, hides or greys their menu entries
 * by what is installed. The constructor registers one handler per command with TMainActions; the
 * three loader commands differ only in the switch text they pass. Refresh and
 * RefreshInformationButton must be called again after anything installed changes, because nothing
 * here watches for it.
 */
#include "cToolMenus.h"

#include "cMainActions.h"
#include "cMainDialogs.h"
#include "cMcuToolbar.h"
#include "cProgrammer.h"

#include <QAction>
#include <QFileInfo>

namespace quillpad {

TToolMenus::TToolMenus(TMainActions &actions, TProgrammer &programmer, const TMcuToolbar &mcu,
                       const QString &applicationFolder)
    : m_actions(actions), m_programmer(programmer), m_mcu(mcu),
      m_applicationFolder(applicationFolder), m_tools(programmer, applicationFolder) {
    // The handler reads ShownFile, the port and the device when the command runs, not when it is
    // registered, so the loader gets the current document and MCU choice. An unset ShownFile gives
    // an empty name.
    const auto loader = [this](TCommand command, const QString &switchText) {
        m_actions.On(command, [this, switchText] {
            m_tools.StartLoader(switchText, ShownFile ? ShownFile() : QString(), m_mcu.Port(),
                                !m_mcu.Devices().isEmpty(), m_mcu.Device());
        });
    };
    loader(TCommand::Loader, QStringLiteral("-iwindow"));
    loader(TCommand::LoaderOptions, QStringLiteral("-ioptions"));
    loader(TCommand::Information, QStringLiteral("-iinformation"));
    m_actions.On(TCommand::LoaderHelp, [this] {
        m_tools.LoaderHelp();
        // The Information entry is re-evaluated after help has run.
        RefreshInformationButton();
    });
    m_actions.On(TCommand::Linetalk, [this] { m_tools.StartLinetalk(); });
    m_actions.On(TCommand::Quintor, [this] { m_tools.StartQuintor(); });
    m_actions.On(TCommand::Forgemark, [this] { m_tools.StartForgemark(); });
}

void TToolMenus::FindShippedLoader() {
    TProgrammerObject *loader = m_programmer.FindByName(TProgrammer::LoaderName);
    if (!loader)
        return;
    const QString shipped = m_applicationFolder + QStringLiteral("/VXLoader");
    // The shipped folder is adopted only when the configured loader file is missing and the
    // shipped one exists, so a working configured path is kept.
    if (!QFileInfo(loader->Path + QLatin1Char('/') + loader->Filename).isFile() &&
        QFileInfo(shipped + QLatin1Char('/') + loader->Filename).isFile()) {
        loader->Path = shipped;
        // Current holds its own Path, matched by display name ignoring case, so it is updated as
        // well before saving.
        if (loader->DisplayName.compare(m_programmer.Current.DisplayName, Qt::CaseInsensitive) == 0)
            m_programmer.Current.Path = shipped;
        m_programmer.Save();
    }
}

void TToolMenus::Refresh(bool printing) {
    m_actions.SetEnabled(TCommand::Linetalk, m_tools.LinetalkExists());
    m_actions.SetEnabled(TCommand::Quintor, m_tools.QuintorExists());
    m_actions.SetEnabled(TCommand::Forgemark, m_tools.ForgemarkExists());
    const bool loader = m_tools.LoaderFileExists();
    // The separator shares the loader's visibility, so no stray line is left when the loader is
    // absent.
    for (TCommand c : {TCommand::Loader, TCommand::LoaderOptions, TCommand::LoaderSeparator,
                       TCommand::LoaderHelp})
        m_actions.Action(c)->setVisible(loader);
    m_actions.SetEnabled(TCommand::Forum, !TMainDialogs::ForumAddress().isEmpty());
    for (TCommand c :
         {TCommand::PrintSetup, TCommand::PrintPreview, TCommand::Print, TCommand::PrintAll})
        m_actions.SetEnabled(c, printing);
}

void TToolMenus::RefreshInformationButton() {
    m_actions.SetEnabled(TCommand::Information, m_tools.InformationEnabled());
}

} // namespace quillpad
