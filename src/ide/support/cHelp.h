#pragma once
// Opening the IDE's help at a topic: the help file names and topics the IDE
// has always used ("QuillpadPlus.chm", "vxLoader.chm" and their pages) open in
// the suite's help window over the shipped manual.
#include <QString>
#include <functional>

namespace quillpad {

// "QuillpadPlus.chm" in the application folder.
QString IdeHelpFile();
// Opens a help file at a topic ("" = its first page); a topic the manual
// lacks shows the contents. True when the help window shows.
bool OpenHelpTopic(const QString &helpFile, const QString &topic);
// Opens the IDE help file at a topic.
bool OpenIdeHelp(const QString &topic);

// Tests and other front ends receive help requests instead of a viewer.
using THelpHook = std::function<void(const QString &helpFile, const QString &topic)>;
void SetHelpHook(THelpHook hook);

} // namespace quillpad
