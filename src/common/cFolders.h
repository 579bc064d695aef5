#pragma once
#include <QString>

namespace velmar {

// Folder of the running executable, without a trailing separator.
QString ApplicationFolder();
// Quillpad's folders: documents (Documents/ZIZID), per-user data
// (AppData/Tenbury/ZIZID) and shared data (the application's shared data folder).
QString QuillpadDocumentsFolder();
QString QuillpadUserDataFolder();
QString QuillpadSharedDataFolder();
// Copies the ".bas" files of sharedData/samples and sharedData/icdsamples into
// documents/Samples and documents/ICDSamples, creating folders, never
// overwriting a file. Returns the number of files copied.
int CopySampleTrees(const QString &sharedData, const QString &documents);
// The temporary folder (TEMP), without a trailing separator.
QString TempFolder();
// A new private folder (mode 0700) below TempFolder(); "" on failure.
QString MakePrivateTempFolder(const QString &prefix);

} // namespace velmar
