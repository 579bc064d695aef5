#include "UnitAbout.h"

#include "cFolders.h"
#include "cMessageBox.h"
#include "cPlatform.h"
#include "cProcess.h"
#include "cSettings.h"
#include "cUpdate.h"
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

TFormAbout::TFormAbout(QWidget *parent) : QDialog(parent), fUpdate(new TUpdate(this)) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("About"));
    fUpdate->LoadSettings();
    RunningVersion = IdeFileVersion();
    {
        TRegistry reg;
        if (reg.OpenKey(TUpdate::SettingsKey, false))
            MakerPage = reg.ReadStringDef(QStringLiteral("MakerPage"), QString()).trimmed();
    }

    auto *lay = new QVBoxLayout(this);
    fProduct = new QLabel(QStringLiteral("Velmar Studio") + QStringLiteral(" PLUS"), this);
    fProduct->setObjectName(QStringLiteral("LabelProduct"));
    QFont big = fProduct->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    fProduct->setFont(big);
    fVersion = new QLabel(QStringLiteral("Version ") + IdeFileVersion(), this);
    fVersion->setObjectName(QStringLiteral("LabelVersion"));
    fCompiler = new QLabel(this);
    fCompiler->setObjectName(QStringLiteral("LabelCompiler"));
    fUpdateLine = new QLabel(this);
    fUpdateLine->setObjectName(QStringLiteral("LabelUpdate"));
    fMaker = new QLabel(QStringLiteral("Velmar Studio is made by Tenbury"), this);
    fMaker->setObjectName(QStringLiteral("LabelMaker"));
    auto *trademarks = new QLabel(
        QStringLiteral(
            "Microchip, PIC and MPLAB are registered trademarks of Microchip Technology Inc. "
            "PICBASIC PRO is a trademark of microEngineering Labs, Inc."),
        this);
    trademarks->setWordWrap(true);
    QFont small = trademarks->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    trademarks->setFont(small);
    fProduct->setStyleSheet(QStringLiteral("color: #1f3f77;"));
    lay->setSpacing(8);
    lay->setContentsMargins(18, 18, 18, 14);
    for (QLabel *l : {fProduct, fVersion, fCompiler, fUpdateLine, fMaker, trademarks}) {
        lay->addWidget(l);
        l->installEventFilter(this);
    }
    auto *buttons = new QHBoxLayout;
    fUpdateButton = new QPushButton(QStringLiteral("Update Software..."), this);
    fUpdateButton->setObjectName(QStringLiteral("ButtonUpdate"));
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("ButtonClose"));
    close->setDefault(true);
    buttons->addWidget(fUpdateButton);
    buttons->addStretch();
    buttons->addWidget(close);
    lay->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(fUpdateButton, &QPushButton::clicked, this, [this] { done(ResultUpdate); });

    fTimer = new QTimer(this);
    fTimer->setInterval(2000);
    connect(fTimer, &QTimer::timeout, this, &TFormAbout::TimerTick);
    SetDialogFont(this);
    fProduct->setFont(big);
    trademarks->setFont(small);
    // A fixed-size box; the wrapped notice decides its height.
    const int height = layout()->totalHeightForWidth(440);
    setFixedSize(440, height > 0 ? height : sizeHint().height());
}

int TFormAbout::Execute() {
    return exec();
}

QString TFormAbout::UpdateLine() const {
    return fUpdateLine->text();
}
QString TFormAbout::CompilerLine() const {
    return fCompiler->text();
}
bool TFormAbout::UpdateButtonVisible() const {
    return !fUpdateButton->isHidden();
}

void TFormAbout::showEvent(QShowEvent *e) {
    fUpdateButton->hide();
    fUpdateLine->setText(QStringLiteral("Checking for updates, please wait..."));
    fCompiler->setText(QStringLiteral("Please wait..."));
    fCompiler->setStyleSheet(QString());
    fCompilerShown = false;
    fMaker->setCursor(MakerPage.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    fTimer->start();
    fUpdate->StartCheck();
    QDialog::showEvent(e);
    // The compiler line is read once the box is up.
    QTimer::singleShot(0, this, [this] { ShowCompilerVersion(); });
}

void TFormAbout::changeEvent(QEvent *e) {
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !fCompilerShown)
        ShowCompilerVersion();
    QDialog::changeEvent(e);
}

void TFormAbout::ShowCompilerVersion() {
    if (fCompilerShown || !isVisible())
        return;
    fCompilerShown = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString v = CompilerVersion ? CompilerVersion() : QString();
    QApplication::restoreOverrideCursor();
    if (!v.isEmpty() && v != QLatin1String("0.0.0.0")) {
        fCompiler->setText(QStringLiteral("Compiler version is PBPX ") + v);
        fCompiler->setStyleSheet(QString());
    } else {
        fCompiler->setText(QStringLiteral("COMPILER IS NOT INSTALLED"));
        fCompiler->setStyleSheet(QStringLiteral("color: yellow; background-color: #404040;"));
    }
}

void TFormAbout::TimerTick() {
    if (fUpdate->IsBusy())
        return;
    fTimer->stop();
    if (fUpdate->Failed()) {
        fUpdateLine->setText(QStringLiteral("Unable to check for updates"));
    } else if (fUpdate->IsUpToDate(RunningVersion)) {
        fUpdateLine->setText(QStringLiteral("Software is up to date"));
    } else {
        fUpdateButton->show();
        fUpdateLine->setText(QStringLiteral("Software updates are available"));
    }
}

void TFormAbout::mousePressEvent(QMouseEvent *e) {
    accept();
    e->accept();
}

bool TFormAbout::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == fMaker && !MakerPage.isEmpty())
            QDesktopServices::openUrl(QUrl(MakerPage));
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool StartUpdater(QString &statusText, const QString &applicationFolder) {
    const QString folder = applicationFolder.isEmpty() ? ApplicationFolder() : applicationFolder;
    const QString name = velmar::ExecutableName(QStringLiteral("vlxq-si"));
    const QString file = QDir(folder).filePath(QStringLiteral("bin/") + name);
    if (!QFileInfo(file).isFile()) {
        statusText = QStringLiteral(" UPDATE EXECUTABLE NOT FOUND");
        return false;
    }
    const TProcess p = ShellStartProcess(file, {});
    if (p.IsEmpty()) {
        statusText = QStringLiteral(" UPDATE EXECUTABLE NOT FOUND");
        return false;
    }
    statusText.clear();
    return true;
}
