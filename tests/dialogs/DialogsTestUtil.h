#pragma once
// Helpers of the dialog tests: files, scripts, recorded message boxes and
// running a modal dialog with a step that acts on it once it is up.
#include "cMessageBox.h"
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTimer>
#include <functional>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace dlgtest {

inline bool WriteFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QString WriteScript(const QString &folder, const QString &name, const QByteArray &body) {
    const QString path = folder + QLatin1Char('/') + name;
    WriteFile(path, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path,
                          QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
}

struct TShownMessage {
    QString Title, Text;
    velmar::TMsgKind Kind;
    int Buttons;
};

// Records every message box; answers with Answer.
struct TMessageRecorder {
    static inline QList<TShownMessage> Shown;
    static inline velmar::TMsgResult Answer = velmar::TMsgResult::OK;
    static velmar::TMsgResult Hook(const QString &title, const QString &text, velmar::TMsgKind kind,
                                   int buttons) {
        Shown.append({title, text, kind, buttons});
        return Answer;
    }
    TMessageRecorder() {
        Shown.clear();
        Answer = velmar::TMsgResult::OK;
        velmar::SetMessageDlgHook(&Hook);
    }
    ~TMessageRecorder() { velmar::SetMessageDlgHook(nullptr); }
};

// Runs `step` once the next modal dialog is showing (the step must close it).
inline void WhenModal(std::function<void(QDialog *)> step) {
    QTimer::singleShot(0, [step] {
        QDialog *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        step(d);
    });
}

// Processes events until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()> &cond, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace dlgtest
