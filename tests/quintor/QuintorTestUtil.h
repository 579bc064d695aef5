#pragma once
// Small helpers for the Quintor, hostgen and pbpgen tests.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes a file (creating its folder); the text is written as it stands.
bool WriteText(const QString &fileName, const QByteArray &text);
QByteArray ReadAll(const QString &fileName);
// Writes an executable /bin/sh script.
bool WriteScript(const QString &fileName, const QByteArray &body);
// Runs a program with TEMP (and TMPDIR) set to tempFolder; false when it did not
// finish within 20 s.
bool RunWithTemp(const QString &program, const QString &tempFolder);
// The installed tree's Quintor folder.
QString QuintorOutFolder();
