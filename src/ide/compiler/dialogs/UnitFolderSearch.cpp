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
    fIcon = new QLabel(this);
    fIcon->setObjectName(QStringLiteral("LabelIcon"));
    QFont iconFont = fIcon->font();
    iconFont.setPointSize(iconFont.pointSize() * 2);
    iconFont.setBold(true);
    fIcon->setFont(iconFont);
    fIcon->setFixedWidth(32);
    fIcon->setAlignment(Qt::AlignCenter);
    lay->addWidget(fIcon);
    auto *v = new QVBoxLayout;
    fCaption = new QLabel(this);
    fCaption->setObjectName(QStringLiteral("LabelCaption"));
    QFont bold = fCaption->font();
    bold.setBold(true);
    fCaption->setFont(bold);
    fProgress = new QLabel(this);
    fProgress->setObjectName(QStringLiteral("LabelProgress"));
    fProgress->setMinimumWidth(320);
    v->addWidget(fCaption);
    v->addWidget(fProgress);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(cancel);
    v->addLayout(h);
    lay->addLayout(v);
    connect(cancel, &QPushButton::clicked, this, &TFormFolderSearch::CancelSearch);
    fAnimation = new QTimer(this);
    fAnimation->setInterval(150);
    connect(fAnimation, &QTimer::timeout, this, [this] {
        fFrame = (fFrame + 1) % 4;
        fIcon->setText(QString::fromLatin1(kFrames[fFrame]));
    });
    SetDialogFont(this);
    fCaption->setFont(bold);
}

TFormFolderSearch::~TFormFolderSearch() {
    StopThread();
}

QString TFormFolderSearch::ProgressLine() const {
    return fProgress->text();
}
QString TFormFolderSearch::CaptionLine() const {
    return fCaption->text();
}

int TFormFolderSearch::Execute() {
    return exec();
}

void TFormFolderSearch::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    fFound = false;
    fFolder.clear();
    fCaption->setText(Caption.isEmpty() ? DefaultCaption : Caption);
    fProgress->clear();
    if (fThread)
        return;
    auto *t = new TSearchThread(FileNames, this);
    const QStringList roots = !Roots.isEmpty() ? Roots : SearchRoots();
    if (!roots.isEmpty())
        t->SetRoots(roots);
    t->SetMaxFolders(MaxFolders);
    // Progress is emitted on the worker; the queued connection brings it here.
    connect(
        t, &TSearchThread::Progress, this,
        [this](const QString &text) { fProgress->setText(text); }, Qt::QueuedConnection);
    connect(t, &QThread::finished, this, &TFormFolderSearch::ThreadDone, Qt::QueuedConnection);
    fThread = t;
    fAnimation->start();
    t->start(QThread::IdlePriority);
}

void TFormFolderSearch::ThreadDone() {
    if (!fThread || !isVisible())
        return;
    if (!fThread->IsCancelled()) {
        fFound = fThread->Found();
        fFolder = fThread->Folder();
    }
    done(fFound ? QDialog::Accepted : QDialog::Rejected);
}

void TFormFolderSearch::CancelSearch() {
    if (fThread)
        fThread->Cancel();
    fFound = false;
    fFolder.clear();
    done(QDialog::Rejected);
}

void TFormFolderSearch::reject() {
    CancelSearch();
}

void TFormFolderSearch::done(int r) {
    fAnimation->stop();
    StopThread();
    Caption.clear(); // each caller sets its own
    QDialog::done(r);
}

void TFormFolderSearch::StopThread() {
    if (!fThread)
        return;
    if (fThread->isRunning()) {
        fThread->Cancel();
        fThread->wait(); // unwinds at the next folder it enters
    }
    delete fThread;
}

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
