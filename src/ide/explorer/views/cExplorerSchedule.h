#pragma once
// TExplorerSchedule: when the explorer's background work runs. One parse of
// the shown text at a time: a request while one runs makes it start again
// when it ends, so typing never queues parses. The scan of a document's
// assembler output for its device likewise runs once more when asked during
// a scan. Both threads finish on the main thread (queued), where the result
// is taken over.
#include "cExplorerThreads.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

namespace quillpad {

class TFormExplorer;

class TExplorerSchedule : public QObject {
    Q_OBJECT
public:
    TExplorerSchedule(TFormExplorer &explorer, QObject *parent);
    // Waits for the threads: they own copies only, but their objects are ours.
    ~TExplorerSchedule() override;

    // The shown document's expansion state, or nullptr when the explorer
    // shows nothing (no document, or an assembler file).
    std::function<QByteArray *()> Shown;
    // The shown text, copied for the parse.
    std::function<QByteArray()> Text;
    // The file to scan for its device and the device names; false for none.
    std::function<bool(QString &file, QStringList &devices)> ScanSource;

    // A parse of the shown text; clear empties the tree first.
    void RequestParse(bool clear);
    void RequestDeviceScan();
    // No new work from now on (the window closes).
    void Close() { m_closing = true; }
    void Wait();
    bool Parsing() const { return m_parse != nullptr; }
    bool Scanning() const { return m_scan != nullptr; }
    int ParsesStarted() const { return m_parsesStarted; }

signals:
    void ParseApplied();
    void DeviceFound(const QString &device);

private:
    void StartParse();
    void ParseFinished();
    void ScanFinished();

    TFormExplorer &m_explorer;
    QPointer<TPicBasicThread> m_parse;
    QPointer<TPICASMThread> m_scan;
    int m_parsesStarted = 0;
    bool m_clearRequested = false;
    bool m_rescan = false;
    bool m_closing = false;
};

} // namespace quillpad
