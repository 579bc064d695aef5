/*
 * Runs a TSearchThread behind a modal dialog that shows a spinning icon, the caption and the
 * folder the worker is in; the dialog closes Accepted only when the file was found. The caller
 * sets Caption, FileNames, Roots and MaxFolders, then calls Execute. showEvent starts the worker,
 * and its queued finished signal reaches ThreadDone. Every way out goes through done, which stops
 * and deletes the worker and clears Caption. A process-wide root list from SetSearchRoots applies
 * to every dialog that has no roots of its own.
 */
#include "UnitFolderSearch.h"

#include "cMessageBox.h"
#include "cSearchThread.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace velmar;

namespace quillpad {

const QString TFormFolderSearch::DefaultCaption =
    QStringLiteral("Searching for folder, please wait...");

namespace {
// A function-local static: the shared root list exists from first use and stays empty until
// SetSearchRoots fills it.
QStringList &SearchRoots() {
    static QStringList roots;
    return roots;
}
// Frames of the busy icon.
const char *const kFrames[] = {"|", "/", "-", "\\"};
} // namespace

void TFormFolderSearch::SetSearchRoots(const QStringList &roots) {
    SearchRoots() = roots;
}

TFormFolderSearch::TFormFolderSearch(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormFolderSearch"));
    setWindowTitle(QStringLiteral("Folder Search"));
    auto *lay = new QHBoxLayout(this);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("LabelIcon"));
    QFont iconFont = m_icon->font();
    // Twice the normal size and bold, so the one-character spinner frames stand out.
    iconFont.setPointSize(iconFont.pointSize() * 2);
    iconFont.setBold(true);
    m_icon->setFont(iconFont);
    m_icon->setFixedWidth(32);
    m_icon->setAlignment(Qt::AlignCenter);
    lay->addWidget(m_icon);
    auto *v = new QVBoxLayout;
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("LabelCaption"));
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("LabelProgress"));
    m_progress->setMinimumWidth(320);
    v->addWidget(m_caption);
    v->addWidget(m_progress);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(cancel);
    v->addLayout(h);
    lay->addLayout(v);
    connect(cancel, &QPushButton::clicked, this, &TFormFolderSearch::CancelSearch);
    m_animation = new QTimer(this);
    m_animation->setInterval(150);
    // Every 150 ms the next of the four frames is shown, so the spinner makes one full turn every
    // 600 ms.
    connect(m_animation, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % 4;
        m_icon->setText(QString::fromLatin1(kFrames[m_frame]));
    });
    SetDialogFont(this);
    // Set bold again after SetDialogFont, so the caption stays bold whatever font that call
    // applies.
    m_caption->setFont(bold);
}

// Waits for a running worker before the dialog's children, the thread among them, are destroyed.
TFormFolderSearch::~TFormFolderSearch() {
    StopThread();
}

QString TFormFolderSearch::ProgressLine() const {
    return m_progress->text();
}
QString TFormFolderSearch::CaptionLine() const {
    return m_caption->text();
}

int TFormFolderSearch::Execute() {
    return exec();
}

void TFormFolderSearch::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // The result is reset on every show. While m_thread still points to a worker, a search is
    // running and no second one is started.
    m_found = false;
    m_folder.clear();
    m_caption->setText(Caption.isEmpty() ? DefaultCaption : Caption);
    m_progress->clear();
    if (m_thread)
        return;
    auto *t = new TSearchThread(FileNames, this);
    // The dialog's own roots come first, then the shared list. With both empty, the thread keeps
    // the DefaultRoots it was built with.
    const QStringList roots = !Roots.isEmpty() ? Roots : SearchRoots();
    if (!roots.isEmpty())
        t->SetRoots(roots);
    t->SetMaxFolders(MaxFolders);
    // Progress is emitted on the worker; the queued connection brings it here.
    connect(
        t, &TSearchThread::Progress, this,
        [this](const QString &text) { m_progress->setText(text); }, Qt::QueuedConnection);
    // Queued, so ThreadDone runs on the dialog's thread after the worker's run has returned.
    connect(t, &QThread::finished, this, &TFormFolderSearch::ThreadDone, Qt::QueuedConnection);
    m_thread = t;
    m_animation->start();
    t->start(QThread::IdlePriority);
}

void TFormFolderSearch::ThreadDone() {
    // A finish that arrives after the dialog has closed, or after the worker was deleted, is
    // ignored.
    if (!m_thread || !isVisible())
        return;
    // A cancelled search gives no result, even if the worker had set one.
    if (!m_thread->IsCancelled()) {
        m_found = m_thread->Found();
        m_folder = m_thread->Folder();
    }
    done(m_found ? QDialog::Accepted : QDialog::Rejected);
}

// Raises the worker's cancel flag, clears the result and closes the dialog Rejected; done then
// waits for the worker to stop.
void TFormFolderSearch::CancelSearch() {
    if (m_thread)
        m_thread->Cancel();
    m_found = false;
    m_folder.clear();
    done(QDialog::Rejected);
}

// Escape and the window's close button end up here, so they cancel the search just as the Cancel
// button does.
void TFormFolderSearch::reject() {
    CancelSearch();
}

void TFormFolderSearch::done(int r) {
    // The worker is stopped and deleted before the modal loop ends, so Found and Folder are final
    // by the time Execute returns.
    m_animation->stop();
    StopThread();
    Caption.clear(); // each caller sets its own
    QDialog::done(r);
}

void TFormFolderSearch::StopThread() {
    if (!m_thread)
        return;
    if (m_thread->isRunning()) {
        m_thread->Cancel();
        m_thread->wait(); // unwinds at the next folder it enters
    }
    // The QPointer becomes null on delete, so the next show starts a fresh worker.
    delete m_thread;
}

// folder is written only on success. A cancel, an exhausted bound or no match returns false and
// leaves folder unchanged.
bool TFormFolderSearch::Search(QWidget *parent, const QString &caption,
                               const QStringList &fileNames, QString &folder, int maxFolders) {
    TFormFolderSearch dlg(parent);
    dlg.MaxFolders = maxFolders;
    dlg.Caption = caption;
    dlg.FileNames = fileNames;
    dlg.Execute();
    if (!dlg.Found())
        return false;
    folder = dlg.Folder();
    return true;
}

} // namespace quillpad
