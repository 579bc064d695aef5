#pragma once
// hostgen's work: binds generate.ini into the Visual Basic 6 project templates and
// writes the project. Qt Core only.
#include <QList>
#include <QString>
#include <QStringList>

namespace hostgen {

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

// What a host generator takes from generate.ini, numbers checked.
struct THostSettings {
    QString ProgramName;  // PROJECT Name without blanks
    QString Path;         // folder that receives the project folder
    QString TargetFolder; // HOST TargetFolder
    QString VendorID, ProductID, BufferInput, BufferOutput; // as written
    int VendorValue = 0, ProductValue = 0, BufferInputValue = 0, BufferOutputValue = 0;
};

// Decimal, "$hex" or "0xhex" within lo..hi.
bool ParseIdNumber(const QString &text, int lo, int hi, int &value);
// Reads and checks <tempFolder>/generate.ini; the first problem goes to log.
bool ReadHostSettings(const QString &tempFolder, THostSettings &s, THostErrorLog &log);
// Creates <Path>/<ProgramName>/<TargetFolder>; "" (and a logged line) on failure.
QString MakeHostTarget(const THostSettings &s, THostErrorLog &log);

struct THostFile {
    QString Name;
    QString Text;
    bool CrLf; // Windows line ends, else as given (UTF-8)
};
bool WriteHostFiles(const QString &target, const QList<THostFile> &files, THostErrorLog &log);

// Reads <tempFolder>/generate.ini and writes the project; problems go to log
// (first problem only). True when the project was written.
bool GenerateHostProject(const QString &tempFolder, THostErrorLog &log);

} // namespace hostgen
