/*
 * Routes help requests either to a hook installed with SetHelpHook or to ShowHelpTopic; the hook
 * lives in a function-local static, and SetHelpHook replaces it.
 */
#include "cHelp.h"
#include "cPlatform.h"

#include "UnitHelp.h"
#include "cFolders.h"
#include <QDir>

using namespace velmar;

namespace quillpad {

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
    return ApplicationFolder() + velmar::NativeSeparator() + QStringLiteral("QuillpadPlus.chm");
}

bool OpenHelpTopic(const QString &helpFile, const QString &topic) {
    // With a hook set, the answer is always true, whatever the hook does with the request.
    if (Hook()) {
        Hook()(helpFile, topic);
        return true;
    }
    return ShowHelpTopic(helpFile, topic);
}

bool OpenIdeHelp(const QString &topic) {
    return OpenHelpTopic(IdeHelpFile(), topic);
}

} // namespace quillpad
