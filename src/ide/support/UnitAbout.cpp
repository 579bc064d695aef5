/*
 * Builds the About box and refreshes its two changing lines each time it is shown. showEvent
 * resets the compiler and update lines, starts the update check and a 2000 ms timer, and schedules
 * the compiler reading. TimerTick polls the TUpdate until it is no longer busy, then stops and
 * shows the result, revealing the update button when a newer version exists. The compiler version
 * is read once per showing, whichever comes first of the scheduled call and activation. A press on
 * the box or its labels closes it, and StartUpdater launches the separate updater program.
 */
#include "UnitAbout.h"
#include "cDialogs.h"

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

using namespace velmar;

namespace quillpad {

TFormAbout::TFormAbout(QWidget *parent) : QDialog(parent), m_update(new TUpdate(this)) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("About"));
    // Settings are loaded before any showing starts a check; RunningVersion is what TimerTick
    // compares with the server's answer.
    m_update->LoadSettings();
    RunningVersion = IdeFileVersion();
    {
        TRegistry reg;
        // MakerPage stays empty when the key cannot be opened or lacks the value; trimming makes a
        // value of only spaces count as empty, which keeps the maker line plain text.
        if (reg.OpenKey(TUpdate::SettingsKey, false))
            MakerPage = reg.ReadStringDef(QStringLiteral("MakerPage"), QString()).trimmed();
    }

    auto *lay = new QVBoxLayout(this);
    m_product = new QLabel(QStringLiteral("Velmar Studio") + QStringLiteral(" PLUS"), this);
    m_product->setObjectName(QStringLiteral("LabelProduct"));
    QFont big = m_product->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    m_product->setFont(big);
    m_version = new QLabel(QStringLiteral("Version ") + IdeFileVersion(), this);
    m_version->setObjectName(QStringLiteral("LabelVersion"));
    m_compiler = new QLabel(this);
    m_compiler->setObjectName(QStringLiteral("LabelCompiler"));
    m_updateLine = new QLabel(this);
    m_updateLine->setObjectName(QStringLiteral("LabelUpdate"));
    m_maker = new QLabel(QStringLiteral("Velmar Studio is made by Tenbury"), this);
    m_maker->setObjectName(QStringLiteral("LabelMaker"));
    auto *trademarks = new QLabel(
        QStringLiteral(
            "Microchip, PIC and MPLAB are registered trademarks of Microchip Technology Inc. "
            "PICBASIC PRO is a trademark of microEngineering Labs, Inc."),
        this);
    trademarks->setWordWrap(true);
    QFont small = trademarks->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    trademarks->setFont(small);
    // The product's own dark blue, lifted on dark windows.
    m_product->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(ReadableColour(QColor(0x1f, 0x3f, 0x77), palette().color(QPalette::Window))
                     .name()));
    lay->setSpacing(8);
    lay->setContentsMargins(18, 18, 18, 14);
    // Each label gets this dialog as its event filter, so a press on any label, the maker line
    // included, reaches eventFilter.
    for (QLabel *l : {m_product, m_version, m_compiler, m_updateLine, m_maker, trademarks}) {
        lay->addWidget(l);
        l->installEventFilter(this);
    }
    auto *buttons = new QHBoxLayout;
    m_updateButton = new QPushButton(QStringLiteral("Update Software..."), this);
    m_updateButton->setObjectName(QStringLiteral("ButtonUpdate"));
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("ButtonClose"));
    close->setDefault(true);
    buttons->addWidget(m_updateButton);
    buttons->addStretch();
    buttons->addWidget(close);
    lay->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // done(ResultUpdate) ends exec with 500, which Execute hands to the caller.
    connect(m_updateButton, &QPushButton::clicked, this, [this] { done(ResultUpdate); });

    m_timer = new QTimer(this);
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, this, &TFormAbout::TimerTick);
    SetDialogFont(this);
    // These fonts are set again after SetDialogFont, so these two labels end with their enlarged
    // and reduced sizes.
    m_product->setFont(big);
    trademarks->setFont(small);
    // A fixed-size box; the wrapped notice decides its height.
    const int height = layout()->totalHeightForWidth(440);
    setFixedSize(440, height > 0 ? height : sizeHint().height());
}

int TFormAbout::Execute() {
    return exec();
}

QString TFormAbout::UpdateLine() const {
    return m_updateLine->text();
}
QString TFormAbout::CompilerLine() const {
    return m_compiler->text();
}
bool TFormAbout::UpdateButtonVisible() const {
    return !m_updateButton->isHidden();
}

void TFormAbout::showEvent(QShowEvent *e) {
    // Reset on every showing, so a box opened again checks again and hides a button that an
    // earlier check revealed.
    m_updateButton->hide();
    m_updateLine->setText(QStringLiteral("Checking for updates, please wait..."));
    m_compiler->setText(QStringLiteral("Please wait..."));
    m_compiler->setStyleSheet(QString());
    m_compilerShown = false;
    m_maker->setCursor(MakerPage.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_timer->start();
    m_update->StartCheck();
    QDialog::showEvent(e);
    // The compiler line is read once the box is up.
    QTimer::singleShot(0, this, [this] { ShowCompilerVersion(); });
}

void TFormAbout::changeEvent(QEvent *e) {
    // Activation can come before the zero-delay call; m_compilerShown keeps the reading to once
    // per showing either way.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !m_compilerShown)
        ShowCompilerVersion();
    QDialog::changeEvent(e);
}

void TFormAbout::ShowCompilerVersion() {
    // Skipped when the box closed before the scheduled call ran.
    if (m_compilerShown || !isVisible())
        return;
    m_compilerShown = true;
    // CompilerVersion runs on the GUI thread, so a wait cursor is shown meanwhile; with no
    // function set, the line reads as not installed.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString v = CompilerVersion ? CompilerVersion() : QString();
    QApplication::restoreOverrideCursor();
    if (!v.isEmpty() && v != QLatin1String("0.0.0.0")) {
        m_compiler->setText(QStringLiteral("Compiler version is PBPX ") + v);
        m_compiler->setStyleSheet(QString());
    } else {
        m_compiler->setText(QStringLiteral("COMPILER IS NOT INSTALLED"));
        m_compiler->setStyleSheet(QStringLiteral("color: yellow; background-color: #404040;"));
    }
}

void TFormAbout::TimerTick() {
    // While the check is busy, the timer keeps running and polls again after 2000 ms; the first
    // idle tick stops it.
    if (m_update->IsBusy())
        return;
    m_timer->stop();
    // Failure is tested first, so a failed check never shows the update button.
    if (m_update->Failed()) {
        m_updateLine->setText(QStringLiteral("Unable to check for updates"));
    } else if (m_update->IsUpToDate(RunningVersion)) {
        m_updateLine->setText(QStringLiteral("Software is up to date"));
    } else {
        m_updateButton->show();
        m_updateLine->setText(QStringLiteral("Software updates are available"));
    }
}

void TFormAbout::mousePressEvent(QMouseEvent *e) {
    accept();
    e->accept();
}

bool TFormAbout::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == m_maker && !MakerPage.isEmpty())
            QDesktopServices::openUrl(QUrl(MakerPage));
        accept();
        // Returning true keeps the press from the label itself; the maker's page opens before the
        // box closes.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool StartUpdater(QString &statusText, const QString &applicationFolder) {
    const QString folder = applicationFolder.isEmpty() ? ApplicationFolder() : applicationFolder;
    const QString name = velmar::ExecutableName(QStringLiteral("vlxq-si"));
    const QString file = QDir(folder).filePath(QStringLiteral("bin/") + name);
    // Example: folder /opt/vs gives /opt/vs/bin/ followed by the name ExecutableName makes from
    // vlxq-si. A missing file and a failed start give the same status text.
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

} // namespace quillpad
