#pragma once
// hostgen's work: binds generate.ini into the Visual Basic 6 project templates and
// writes the project. Qt Core only.
#include <QString>
#include <QStringList>

// Messages collected during a run, saved as host.err when there is any.
class THostErrorLog {
public:
    explicit THostErrorLog(const QString &tempFolder); // deletes an old host.err
    void Add(const QString &line) { m_lines << line; }
    const QStringList &Lines() const { return m_lines; }
    QString FileName() const { return m_fileName; }
    void Save() const; // only when there is at least one line; failures ignored

private:
    QString m_fileName;
    QStringList m_lines;
};

struct THostTemplates {
    static const char *InterfaceModule();
    static const char *ProjectFile();
    static const char *WorkspaceFile();
    static const char *MainForm();
};

// The value for a Visual Basic numeric constant: decimal text as it is, "$hex"
// as a Long hexadecimal literal ("&H1234&").
QString VisualBasicNumber(const QString &text);
// Replaces the first occurrence only.
QString ReplaceFirst(const QString &text, const QString &what, const QString &with);
// Text with every line ended by CR LF.
QByteArray WithCrLf(const QString &text);

// Reads <tempFolder>/generate.ini and writes the project; problems go to log
// (first problem only). True when the project was written.
bool GenerateHostProject(const QString &tempFolder, THostErrorLog &log);
