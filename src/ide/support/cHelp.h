#pragma once
// Opening the IDE's help files at a topic. The help file is handed to the
// desktop's handler; when an extracted copy of the help pages sits beside it
// (a folder named like the file without its extension), the topic page itself
// is opened instead.
#include <QString>
#include <functional>

// "QuillpadPlus.chm" in the application folder.
QString IdeHelpFile();
// Opens a help file at a topic ("" = its default page). False when neither
// the file nor an extracted topic page exists.
bool OpenHelpTopic(const QString &helpFile, const QString &topic);
// Opens the IDE help file at a topic.
bool OpenIdeHelp(const QString &topic);

// Tests and other front ends receive help requests instead of a viewer.
using THelpHook = std::function<void(const QString &helpFile, const QString &topic)>;
void SetHelpHook(THelpHook hook);
