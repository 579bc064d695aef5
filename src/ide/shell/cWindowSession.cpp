/*
 * Moves the main window's state between TMainWindowSettings and the live window, history, document
 * list and tabs. RestoreWindow must run before RestoreDocuments, because its Load call fills the
 * settings that RestoreDocuments reads. Save copies the live state back and writes it.
 */
#include "cWindowSession.h"

#include "cDocumentTabs.h"
#include "cDocuments.h"
#include "cFileHistory.h"
#include "cStartupFiles.h"
#include "cWindowSettings.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

namespace quillpad {

void TWindowSession::RestoreWindow() {
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size()
                                                          : QSize(1024, 768);
    m.Settings.Load(screen.width(), screen.height());
    m.Window.setGeometry(m.Settings.Left, m.Settings.Top, m.Settings.Width, m.Settings.Height);
    if (m.Settings.Maximized)
        m.Window.setWindowState(m.Window.windowState() | Qt::WindowMaximized);
    if (!m.Settings.ToolbarLayout.isEmpty())
        m.Window.restoreState(m.Settings.ToolbarLayout);
    QStringList hist = m.Settings.History;
    // The list is added from its end, so the first stored name is added last.
    std::reverse(hist.begin(), hist.end());
    for (const QString &h : hist)
        m.History.Add(h);
}

void TWindowSession::RestoreDocuments(const std::function<void()> &shown) {
    if (!m.Settings.HasFileItems)
        return;
    for (const QString &name : m.Settings.FileItems)
        if (QFileInfo(name).isFile() && !m.Docs.IsOpen(name)) {
            m.Tabs.Append(name);
            m.History.Add(name);
        }
    if (m.Docs.Empty())
        return;
    m.Docs.SetShown(-1);
    m.Host.ShowSelected();
    shown();
    for (int i = 0; i < m.Docs.Count(); ++i)
        if (SameFile(m.Docs.Item(i)->FileName, m.Settings.CurrentFilename)) {
            m.Tabs.Select(i);
            break;
        }
}

bool TWindowSession::OpenCommandLineFile(const QStringList &arguments) {
    if (arguments.isEmpty())
        return false;
    bool floppyWarning = false;
    const QString joined = JoinCommandLine(arguments, floppyWarning);
    if (joined.isEmpty() || !QFileInfo(joined).isFile())
        return floppyWarning;
    const QString full = QFileInfo(joined).absoluteFilePath();
    m.Tabs.Show(full, TDocumentTabs::THow::FromDisk);
    m.History.Add(full);
    return false;
}

void TWindowSession::Save(const QString &currentFile, const QString &device) {
    m.Settings.Maximized = m.Window.isMaximized();
    // Geometry is copied only from a normal window, so the last normal size survives a maximized
    // close.
    if (!m.Settings.Maximized) {
        const QRect g = m.Window.geometry();
        m.Settings.Left = g.left();
        m.Settings.Top = g.top();
        m.Settings.Width = g.width();
        m.Settings.Height = g.height();
    }
    m.Settings.History = m.History.Items();
    m.Settings.CurrentFilename = currentFile;
    m.Settings.Target = device;
    m.Settings.FileItems = m.Docs.OpenAtClose();
    m.Settings.ToolbarLayout = m.Window.saveState();
    m.Settings.Save();
}

} // namespace quillpad
