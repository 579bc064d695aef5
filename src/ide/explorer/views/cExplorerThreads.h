#pragma once
// The two background workers of the code explorer. Each touches only its own
// data (a copy of the text or of the device names, its own parser and model);
// QThread::finished reaches the main thread queued, where the owner takes the
// result over and deletes the thread.
#include "PicASM.h"
#include "PicBasic.h"
#include "cExplorer.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <memory>

namespace quillpad {

// Parses a copy of the document text into its own explorer model.
class TPicBasicThread : public QThread {
    Q_OBJECT
public:
    // The text is copied; the model starts with the categories of
    // `categories` (so the seven categories exist).
    TPicBasicThread(QByteArray text, const TExplorer &categories, QObject *parent = nullptr);
    // Set from the main thread while the worker runs; read by the main thread
    // in the completion handler (after the worker has finished).
    void RequestRestart() { m_restart.store(true); }
    bool RestartRequested() const { return m_restart.load(); }
    const TExplorer &Model() const { return *m_model; }

protected:
    void run() override;

private:
    QByteArray m_text;
    std::unique_ptr<TExplorer> m_model;
    std::atomic<bool> m_restart{false};
};

// Finds the target device named in an assembler file.
class TPICASMThread : public QThread {
    Q_OBJECT
public:
    TPICASMThread(QString fileName, QStringList deviceNames, QObject *parent = nullptr);
    const QString &Result() const { return m_result; }
    // The detection itself, usable without a thread.
    static QString DetectDevice(const QString &fileName, const QStringList &deviceNames);

protected:
    void run() override;

private:
    QString m_fileName;
    QStringList m_devices;
    QString m_result;
};

} // namespace quillpad
