#pragma once
// Helpers of the front end's tests: a program text written to a file of its own
// (as bytes, so CRLF, Latin-1 and NUL bytes arrive as a user's file has them),
// parsed, and its messages as "line: text".
#include "cParser.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace velc::test {

inline bool WriteBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(bytes) == bytes.size();
}

struct TParsed {
    bool Ok = false;
    TProgram Program;
    std::vector<TDiagnostic> Messages;
    // "line: text" of every message, in the order reported.
    QStringList Lines() const {
        QStringList l;
        for (const TDiagnostic &d : Messages)
            l << QStringLiteral("%1: %2").arg(d.Line).arg(d.Text);
        return l;
    }
    QString Dump() const { return DumpProgram(Program); }
};

inline TParsed ParseFile(const QString &path, const TFrontEndOptions &options = {}) {
    TParsed r;
    TDiagnostics diag;
    r.Ok = ParseProgram(path, options, r.Program, diag);
    r.Messages = diag.All();
    return r;
}

// Parses `text` as the main file prog.bas of a fresh folder.
inline TParsed ParseText(const QByteArray &text, const TFrontEndOptions &options = {}) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/prog.bas");
    if (!WriteBytes(path, text))
        return {};
    return ParseFile(path, options);
}

} // namespace velc::test
