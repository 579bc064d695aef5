#pragma once
// The manual built into the runnable tree, and small helpers over it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QUrl>

namespace helptest {
inline QString BuiltManual() {
    return QStringLiteral(VELMAR_OUT_DIR "/help");
}

// The shown page relative to the manual folder, with its anchor ("quillpad/options.htm",
// "quintor/index.html#ConfigurationDetails").
inline QString Relative(const QUrl &url) {
    QString rel = QDir(BuiltManual()).relativeFilePath(url.toLocalFile());
    if (url.hasFragment())
        rel += QLatin1Char('#') + url.fragment();
    return rel;
}

inline bool WriteFile(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}
} // namespace helptest

#include <ostream>
// Readable QStrings in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}
