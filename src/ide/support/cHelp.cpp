#include "cHelp.h"

#include "cFolders.h"
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {
THelpHook &Hook() {
    static THelpHook h;
    return h;
}
} // namespace

void SetHelpHook(THelpHook hook) {
    Hook() = std::move(hook);
}

QString IdeHelpFile() {
    return ApplicationFolder() + QDir::separator() + QStringLiteral("QuillpadPlus.chm");
}

bool OpenHelpTopic(const QString &helpFile, const QString &topic) {
    if (Hook()) {
        Hook()(helpFile, topic);
        return true;
    }
    const QFileInfo fi(helpFile);
    if (!topic.isEmpty()) {
        // Topics may carry an anchor ("page.html#define").
        const QString page = topic.section(QLatin1Char('#'), 0, 0);
        const QString anchor = topic.section(QLatin1Char('#'), 1);
        const QString pagePath =
            fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('/') + page;
        if (QFileInfo(pagePath).isFile()) {
            QUrl url = QUrl::fromLocalFile(pagePath);
            if (!anchor.isEmpty())
                url.setFragment(anchor);
            return QDesktopServices::openUrl(url);
        }
    }
    if (!fi.isFile())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
}

bool OpenIdeHelp(const QString &topic) {
    return OpenHelpTopic(IdeHelpFile(), topic);
}
