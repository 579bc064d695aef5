/*
 * Coordinates the explorer's two background jobs through the callbacks its owner sets: Shown, Text
 * and ScanSource. A parse request resets the explorer when nothing is shown, flags a running parse
 * for restart, or starts a new thread. The queued finished handler then restarts the parse,
 * applies its result, or resets the explorer. Device scans follow the same pattern with a rescan
 * flag.
 */
#include "cExplorerSchedule.h"

#include "UnitExplorer.h"
#include "cExplorerThreads.h"

namespace quillpad {

TExplorerSchedule::TExplorerSchedule(TFormExplorer &explorer, QObject *parent)
    : QObject(parent), m_explorer(explorer) {}

// Closing is marked first, so the finished handlers start no new work while the threads are waited
// for.
TExplorerSchedule::~TExplorerSchedule() {
    m_closing = true;
    Wait();
}

void TExplorerSchedule::Wait() {
    if (m_parse)
        m_parse->wait();
    if (m_scan)
        m_scan->wait();
}

void TExplorerSchedule::RequestParse(bool clear) {
    if (m_closing)
        return;
    // A clear request is remembered until a parse result is applied, so a restart does not lose
    // it.
    m_clearRequested = m_clearRequested || clear;
    if (!Shown()) {
        m_explorer.Reset();
        return;
    }
    if (m_parse)
        m_parse->RequestRestart();
    else
        StartParse();
}

void TExplorerSchedule::StartParse() {
    if (m_clearRequested)
        m_explorer.Reset();
    auto *t = new TPicBasicThread(Text(), m_explorer.Model(), this);
    connect(t, &QThread::finished, this, &TExplorerSchedule::ParseFinished, Qt::QueuedConnection);
    m_parse = t;
    ++m_parsesStarted;
    // Lowest normal priority rather than the idle class: on Linux the idle
    // class gets no processor time while anything else runs, and the explorer
    // would then lag behind typing without bound.
    t->start(QThread::LowestPriority);
}

void TExplorerSchedule::ParseFinished() {
    // m_parse is emptied first, so Parsing() reports false from here on, and wait() makes sure
    // run() has returned before the model is read.
    TPicBasicThread *t = m_parse;
    m_parse = nullptr;
    if (!t)
        return;
    t->wait();
    // A restart throws this result away and parses the current text again.
    if (t->RestartRequested()) {
        t->deleteLater();
        if (!m_closing)
            StartParse();
        return;
    }
    // Shown is asked again, because the document may have changed while the thread ran.
    if (QByteArray *expansion = Shown()) {
        m_explorer.Model().Assign(t->Model());
        m_explorer.Refresh(*expansion);
        m_clearRequested = false;
    } else {
        m_explorer.Reset();
    }
    t->deleteLater();
    emit ParseApplied();
}

void TExplorerSchedule::RequestDeviceScan() {
    if (m_closing)
        return;
    QString file;
    QStringList devices;
    if (!ScanSource(file, devices))
        return;
    if (m_scan) {
        m_rescan = true;
        return;
    }
    auto *t = new TPICASMThread(file, devices, this);
    connect(t, &QThread::finished, this, &TExplorerSchedule::ScanFinished, Qt::QueuedConnection);
    m_scan = t;
    t->start(QThread::LowPriority);
}

void TExplorerSchedule::ScanFinished() {
    TPICASMThread *t = m_scan;
    m_scan = nullptr;
    if (!t)
        return;
    t->wait();
    if (!m_closing && !t->Result().isEmpty())
        emit DeviceFound(t->Result());
    t->deleteLater();
    // The rescan calls ScanSource again, so it scans whatever file is current by then.
    if (m_rescan && !m_closing) {
        m_rescan = false;
        RequestDeviceScan();
    }
}

} // namespace quillpad
