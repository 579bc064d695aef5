#pragma once
// Every message velc gives: one table of codes, severities and texts
// (cDiagnostics.cpp), and the collector the passes report into. Texts take
// arguments %1, %2... The output form is the one the IDE's results panel reads:
//   <full path of the file>(<line>) ERROR: <text>
//   <full path of the file>(<line>) WARNING: <text>
#include "cAst.h"
#include <QString>
#include <QStringList>
#include <vector>

namespace velc {

enum class TSeverity { Warning, Error };

// Codes by pass: 100 source and lexer, 150 parser, 200 symbols and RAM, 300 code
// generation, 400 runtime library, 500 devices and configuration, 600 driver and
// assembler step.
struct TDiagInfo {
    int Code;
    TSeverity Severity;
    const char *Text;
};
const TDiagInfo *FindDiag(int code);
const std::vector<TDiagInfo> &DiagTable();

struct TDiagnostic {
    int Code = 0;
    TSeverity Severity = TSeverity::Error;
    QString File; // full path, may be empty for messages about the whole run
    int Line = 0;
    int Column = 0;
    QString Text; // arguments filled in
    QString Format() const;
};

class TDiagnostics {
public:
    explicit TDiagnostics(const QStringList *files = nullptr) : m_files(files) {}
    void SetFiles(const QStringList *files) { m_files = files; }
    // Reports the table's message `code` at `pos`, with the arguments filled in.
    void Report(int code, const TPos &pos, const QStringList &args = {});
    void Report(int code, const QString &file, int line, const QStringList &args = {});
    bool HasErrors() const { return m_errors > 0; }
    int ErrorCount() const { return m_errors; }
    const std::vector<TDiagnostic> &All() const { return m_all; }
    QStringList Lines() const; // every message, formatted, in the order reported

private:
    const QStringList *m_files = nullptr;
    std::vector<TDiagnostic> m_all;
    int m_errors = 0;
};

} // namespace velc
