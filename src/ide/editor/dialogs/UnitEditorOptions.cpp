#include "UnitEditorOptions.h"

#include "cDialogs.h"
#include "cHelp.h"
#include "cMessageBox.h"
#include "cPlatform.h"
#include "cSampleLexer.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace {

struct TItem {
    const char *Caption;
    TSynHighlighterAttributes *(TSynPICBasic::*Attr)() const;
};
const TItem kItems[] = {
    {"Comment", &TSynPICBasic::CommentAttri},
    {"Reserved Word", &TSynPICBasic::KeyAttri},
    {"Preprocessor Reserved Word", &TSynPICBasic::PreProcessAttri},
    {"Identifier", &TSynPICBasic::IdentifierAttri},
    {"Symbol", &TSynPICBasic::SymbolAttri},
    {"String", &TSynPICBasic::StringAttri},
    {"Number", &TSynPICBasic::NumberAttri},
    {"Assembler", &TSynPICBasic::AsmAttri},
};

// Keyword-case buttons in their order on the page, and the case each sets.
struct TCaseButton {
    const char *Caption;
    const char *Hint;
    int Case;
};
const TCaseButton kCaseButtons[4] = {
    {"Default", "Leave keyword as typed", kcAsTyped},
    {"Uppercase all", "All uppercase", kcUpper},
    {"Lowercase all", "All lowercase", kcLower},
    {"Uppercase first character", "Capitalise first character", kcCapitalise},
};

QIcon Swatch(TColor c) {
    QPixmap pm(16, 12);
    pm.fill(QColor::fromRgb(TSynHighlighterAttributes::ToRgb(c)));
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, pm.width() - 1, pm.height() - 1);
    return QIcon(pm);
}

// A number box that only the spin arrows change.
QSpinBox *ReadOnlySpin(int lo, int hi, QWidget *parent) {
    auto *s = new QSpinBox(parent);
    s->setRange(lo, hi);
    s->setReadOnly(false);
    s->findChild<QLineEdit *>()->setReadOnly(true);
    return s;
}

} // namespace

TFormEditorOptions::TFormEditorOptions(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormEditorOptions"));
    setWindowTitle(QStringLiteral("Options"));
    fSettings.FontInstalled = [](const QString &name) {
        return QFontDatabase::families().contains(name, Qt::CaseInsensitive);
    };

    auto *main = new QVBoxLayout(this);
    fPages = new QTabWidget(this);
    fPages->setObjectName(QStringLiteral("Pages"));
    auto *general = new QWidget;
    auto *highlighter = new QWidget;
    auto *header = new QWidget;
    fPages->addTab(general, QStringLiteral("General"));
    fPages->addTab(highlighter, QStringLiteral("Highlighter"));
    fPages->addTab(header, QStringLiteral("Program Header"));
    main->addWidget(fPages);
    BuildGeneralPage(general);
    BuildHighlighterPage(highlighter);
    BuildHeaderPage(header);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto *help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("ButtonHelp"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    main->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &TFormEditorOptions::HelpClick);
    connect(fPages, &QTabWidget::currentChanged, this, [this] { UpdateHeaderExample(); });

    SetDialogFont(this);
    setMinimumSize(700, 560);
    LoadFromRegistry();
}

TFormEditorOptions::~TFormEditorOptions() {
    SaveToRegistry();
}

void TFormEditorOptions::LoadFromRegistry() {
    fSettings.SetDefaults();
    fSettings.Load();
    ApplySampleFont();
}

void TFormEditorOptions::SaveToRegistry() {
    fSettings.Save();
}

void TFormEditorOptions::BuildGeneralPage(QWidget *page) {
    auto *lay = new QVBoxLayout(page);
    auto *env = new QGroupBox(QStringLiteral("Environment"), page);
    auto *g = new QGridLayout(env);
    auto check = [&](QCheckBox *&box, const char *caption, const char *name) {
        box = new QCheckBox(QString::fromLatin1(caption), env);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    int row = 0;
    g->addWidget(check(fLineNumbers, "Show line numbers in left gutter", "CheckLineNumbers"), row++,
                 0, 1, 3);
    g->addWidget(check(fRightGutter, "Show right gutter at", "CheckRightGutter"), row, 0);
    fGutterWidth = ReadOnlySpin(4, 160, env);
    fGutterWidth->setObjectName(QStringLiteral("SpinRightGutter"));
    g->addWidget(fGutterWidth, row, 1);
    g->addWidget(new QLabel(QStringLiteral("characters"), env), row++, 2);
    g->addWidget(check(fSmartTabs, "Use smart tabs", "CheckSmartTabs"), row++, 0, 1, 3);
    g->addWidget(check(fTabsToSpaces, "Convert tabs to spaces, width is", "CheckTabsToSpaces"), row,
                 0);
    fTabWidth = ReadOnlySpin(1, 32, env);
    fTabWidth->setObjectName(QStringLiteral("SpinTabWidth"));
    g->addWidget(fTabWidth, row, 1);
    g->addWidget(new QLabel(QStringLiteral("spaces"), env), row++, 2);
    g->addWidget(check(fAutoIndent, "Automatically indent", "CheckAutoIndent"), row++, 0, 1, 3);
    g->addWidget(check(fWrapTabs, "Wrap document selection tabs", "CheckWrapTabs"), row++, 0, 1, 3);
    g->addWidget(check(fAutoError, "Automatically jump to first error", "CheckAutoError"), row++, 0,
                 1, 3);
    g->addWidget(check(fClearUndo, "Clear undo history after compile", "CheckClearUndo"), row++, 0,
                 1, 3);
    g->addWidget(check(fOpenLast, "Open last file(s) when application starts", "CheckOpenLast"),
                 row++, 0, 1, 3);
    g->addWidget(
        check(fFullTitle, "Display full filename path in application title bar", "CheckFullTitle"),
        row++, 0, 1, 3);
    g->addWidget(check(fReloadPrompt, "Prompt if file reload required", "CheckReloadPrompt"), row++,
                 0, 1, 3);
    g->addWidget(check(fAutoCorrect, "Auto change identifiers ", "CheckAutoCorrect"), row++, 0, 1,
                 3);
    g->addWidget(check(fPbpExt, "Use *.PBP as default extension on file save", "CheckPbpExt"),
                 row++, 0, 1, 3);
    lay->addWidget(env);

    auto *src = new QGroupBox(QStringLiteral("Default Source Folder"), page);
    auto *h = new QHBoxLayout(src);
    fFolderLabel = new QLabel(QStringLiteral("[non selected]"), src);
    fFolderLabel->setObjectName(QStringLiteral("LabelFolder"));
    auto *change = new QPushButton(QStringLiteral("Change..."), src);
    change->setObjectName(QStringLiteral("ButtonChangeFolder"));
    fFolderEnabled = new QCheckBox(QStringLiteral("Enabled"), src);
    fFolderEnabled->setObjectName(QStringLiteral("CheckFolderEnabled"));
    h->addWidget(fFolderLabel, 1);
    h->addWidget(change);
    h->addWidget(fFolderEnabled);
    lay->addWidget(src);
    lay->addStretch();
    connect(change, &QPushButton::clicked, this, &TFormEditorOptions::ChangeFolder);
}

void TFormEditorOptions::BuildHighlighterPage(QWidget *page) {
    auto *lay = new QGridLayout(page);
    auto *example = new QGroupBox(QStringLiteral("Example"), page);
    auto *ev = new QVBoxLayout(example);
    fSample = new QsciScintilla(example);
    fSample->setObjectName(QStringLiteral("SampleEditor"));
    fLexer = new TSampleLexer(fSettings.Highlighter, fSample);
    fSample->setLexer(fLexer);
    fSample->setMarginWidth(0, 0);
    fSample->setMarginWidth(1, 0);
    fSample->setMarginWidth(2, 0);
    fSample->setText(EditorSampleLines().join(QLatin1Char('\n')));
    fSample->setReadOnly(true);
    ev->addWidget(fSample);
    lay->addWidget(example, 0, 0, 1, 2);

    auto *fontBox = new QGroupBox(QStringLiteral("Font Properties"), page);
    auto *fv = new QVBoxLayout(fontBox);
    fFontList = new QComboBox(fontBox);
    fFontList->setObjectName(QStringLiteral("ListFont"));
    fFontList->addItems(QFontDatabase::families());
    if (fFontList->findText(TEditorSettings::DefaultFont) < 0)
        fFontList->addItem(TEditorSettings::DefaultFont);
    fv->addWidget(fFontList);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Size:"), fontBox));
    fSizeList = new QComboBox(fontBox);
    fSizeList->setObjectName(QStringLiteral("ListSize"));
    for (int s = 6; s <= 16; ++s)
        fSizeList->addItem(QStringLiteral("%1 pt").arg(s), s);
    sizeRow->addWidget(fSizeList);
    fv->addLayout(sizeRow);
    lay->addWidget(fontBox, 1, 0);

    auto *caseBox = new QGroupBox(QStringLiteral("Reserved Word Formatting"), page);
    auto *cv = new QVBoxLayout(caseBox);
    auto *caseGroup = new QButtonGroup(caseBox);
    for (int i = 0; i < 4; ++i) {
        fCase[i] = new QRadioButton(QString::fromLatin1(kCaseButtons[i].Caption), caseBox);
        fCase[i]->setToolTip(QString::fromLatin1(kCaseButtons[i].Hint));
        fCase[i]->setObjectName(QStringLiteral("ButtonCase%1").arg(kCaseButtons[i].Case));
        caseGroup->addButton(fCase[i]);
        cv->addWidget(fCase[i]);
        const int kc = kCaseButtons[i].Case;
        connect(fCase[i], &QRadioButton::clicked, this, [this, kc] {
            fSettings.Highlighter.SetKeywordCase(kc);
            fLexer->ApplyAttributes();
        });
    }
    lay->addWidget(caseBox, 2, 0);

    auto *itemBox = new QGroupBox(QStringLiteral("Item Properties"), page);
    auto *iv = new QGridLayout(itemBox);
    fItemList = new QListWidget(itemBox);
    fItemList->setObjectName(QStringLiteral("ListItems"));
    for (const TItem &it : kItems)
        fItemList->addItem(QString::fromLatin1(it.Caption));
    fItemList->setMinimumWidth(190);
    iv->addWidget(fItemList, 0, 0, 4, 1);
    iv->addWidget(new QLabel(QStringLiteral("Color:"), itemBox), 0, 1, Qt::AlignBottom);
    fColorList = new QComboBox(itemBox);
    fColorList->setObjectName(QStringLiteral("ListColor"));
    for (const TNamedColor &c : EditorColorList())
        fColorList->addItem(Swatch(c.Color), QString::fromLatin1(c.Name), qulonglong(c.Color));
    iv->addWidget(fColorList, 1, 1);
    fBold = new QCheckBox(QStringLiteral("Bold"), itemBox);
    fBold->setObjectName(QStringLiteral("CheckBold"));
    fItalic = new QCheckBox(QStringLiteral("Italic"), itemBox);
    fItalic->setObjectName(QStringLiteral("CheckItalic"));
    fUnderline = new QCheckBox(QStringLiteral("Underline"), itemBox);
    fUnderline->setObjectName(QStringLiteral("CheckUnderline"));
    auto *styles = new QHBoxLayout;
    styles->addWidget(fBold);
    styles->addWidget(fItalic);
    styles->addWidget(fUnderline);
    iv->addLayout(styles, 2, 1);
    iv->setRowStretch(3, 1);
    lay->addWidget(itemBox, 1, 1, 2, 1);

    connect(fItemList, &QListWidget::currentRowChanged, this, [this] { ShowItem(); });
    connect(fColorList, &QComboBox::currentIndexChanged, this, [this] { ItemChanged(); });
    for (QCheckBox *b : {fBold, fItalic, fUnderline})
        connect(b, &QCheckBox::toggled, this, [this] { ItemChanged(); });
    connect(fFontList, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        if (fShowingItem || name.isEmpty())
            return;
        fSettings.Font.Name = name;
        ApplySampleFont();
    });
    connect(fSizeList, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (fShowingItem || i < 0)
            return;
        fSettings.Font.Size = fSizeList->itemData(i).toInt();
        ApplySampleFont();
    });
}

void TFormEditorOptions::BuildHeaderPage(QWidget *page) {
    auto *lay = new QVBoxLayout(page);
    auto *example = new QGroupBox(QStringLiteral("Example"), page);
    auto *ev = new QVBoxLayout(example);
    fHeaderExample = new QPlainTextEdit(example);
    fHeaderExample->setObjectName(QStringLiteral("HeaderExample"));
    fHeaderExample->setReadOnly(true);
    fHeaderExample->setLineWrapMode(QPlainTextEdit::NoWrap);
    ev->addWidget(fHeaderExample);
    lay->addWidget(example, 1);

    auto *details = new QGroupBox(QStringLiteral("Author and Copyright Details"), page);
    auto *g = new QGridLayout(details);
    g->addWidget(new QLabel(QStringLiteral("Author:"), details), 0, 0);
    fAuthor = new QLineEdit(details);
    fAuthor->setObjectName(QStringLiteral("EditAuthor"));
    fAuthor->setMaxLength(49);
    g->addWidget(fAuthor, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Copyright:"), details), 1, 0);
    fCopyright = new QLineEdit(details);
    fCopyright->setObjectName(QStringLiteral("EditCopyright"));
    fCopyright->setMaxLength(30);
    g->addWidget(fCopyright, 1, 1);
    fHeaderAuto = new QCheckBox(QStringLiteral("Insert automatically into new document"), details);
    fHeaderAuto->setObjectName(QStringLiteral("CheckHeaderAuto"));
    g->addWidget(fHeaderAuto, 2, 0, 1, 2);
    lay->addWidget(details);
    connect(fAuthor, &QLineEdit::textChanged, this, [this] { UpdateHeaderExample(); });
    connect(fCopyright, &QLineEdit::textChanged, this, [this] { UpdateHeaderExample(); });
}

void TFormEditorOptions::FormShow() {
    const TEditorSettings &s = fSettings;
    fLineNumbers->setChecked(s.ShowLineNumbers);
    fRightGutter->setChecked(s.ShowRightGutter);
    fGutterWidth->setValue(s.RightGutterWidth); // the spin box keeps to its own limits
    fSmartTabs->setChecked(s.SmartTab);
    fTabsToSpaces->setChecked(s.SpaceToTab);
    fTabWidth->setValue(s.TabWidth);
    fAutoIndent->setChecked(s.AutoIndent);
    fWrapTabs->setChecked(s.MultilineTab);
    fAutoError->setChecked(s.AutoError);
    fClearUndo->setChecked(s.ClearUndo);
    fOpenLast->setChecked(s.OpenLastFile);
    fFullTitle->setChecked(s.FullTitleFilename);
    fReloadPrompt->setChecked(s.FileChangePrompt);
    fAutoCorrect->setChecked(s.AutoCorrect);
    fPbpExt->setChecked(s.PBPDefaultExt);
    fFolderEnabled->setChecked(s.DefaultSourceEnabled);
    UpdateFolderLabel();
    fHeaderAuto->setChecked(s.HeaderAuto);
    fAuthor->setText(s.Author);
    fCopyright->setText(s.Copyright);
    for (int i = 0; i < 4; ++i)
        fCase[i]->setChecked(kCaseButtons[i].Case == s.Highlighter.KeywordCase());
    if (fItemList->currentRow() < 0)
        fItemList->setCurrentRow(0);
    ShowItem();
    ApplySampleFont();
    UpdateHeaderExample();
    findChild<QPushButton *>(QStringLiteral("ButtonOK"))->setFocus();
}

void TFormEditorOptions::TakeControls() {
    TEditorSettings &s = fSettings;
    s.ShowLineNumbers = fLineNumbers->isChecked();
    s.ShowRightGutter = fRightGutter->isChecked();
    s.RightGutterWidth = fGutterWidth->value();
    s.SmartTab = fSmartTabs->isChecked();
    s.SpaceToTab = fTabsToSpaces->isChecked();
    s.TabWidth = fTabWidth->value();
    s.AutoIndent = fAutoIndent->isChecked();
    s.MultilineTab = fWrapTabs->isChecked();
    s.AutoError = fAutoError->isChecked();
    s.ClearUndo = fClearUndo->isChecked();
    s.OpenLastFile = fOpenLast->isChecked();
    s.FullTitleFilename = fFullTitle->isChecked();
    s.FileChangePrompt = fReloadPrompt->isChecked();
    s.AutoCorrect = fAutoCorrect->isChecked();
    s.PBPDefaultExt = fPbpExt->isChecked();
    s.DefaultSourceEnabled = fFolderEnabled->isChecked();
    s.HeaderAuto = fHeaderAuto->isChecked();
    s.Author = TEditorSettings::DetailOrDefault(fAuthor->text());
    s.Copyright = TEditorSettings::DetailOrDefault(fCopyright->text());
    for (int i = 0; i < 4; ++i)
        if (fCase[i]->isChecked())
            s.Highlighter.SetKeywordCase(kCaseButtons[i].Case);
}

bool TFormEditorOptions::Execute() {
    fSnapshot = std::make_unique<TSynPICBasic>();
    fSnapshot->Assign(fSettings.Highlighter);
    fSnapshot->SetKeywordCase(fSettings.Highlighter.KeywordCase());
    fSnapshotFont = fSettings.Font;
    FormShow();
    const bool ok = exec() == QDialog::Accepted;
    if (ok) {
        TakeControls();
    } else {
        fSettings.Highlighter.Assign(*fSnapshot);
        fSettings.Highlighter.SetKeywordCase(fSnapshot->KeywordCase());
        fSettings.Font = fSnapshotFont;
        ApplySampleFont();
    }
    fSnapshot.reset();
    return ok;
}

TSynHighlighterAttributes *TFormEditorOptions::SelectedAttribute() const {
    const int row = fItemList->currentRow();
    if (row < 0 || row >= int(std::size(kItems)))
        return nullptr;
    return (fSettings.Highlighter.*kItems[row].Attr)();
}

void TFormEditorOptions::ShowItem() {
    fShowingItem = true;
    if (const TSynHighlighterAttributes *a = SelectedAttribute()) {
        fColorList->setCurrentIndex(EditorColorIndex(a->Foreground));
        fBold->setChecked(a->Bold());
        fItalic->setChecked(a->Italic());
        fUnderline->setChecked(a->Underline());
    }
    const int sizeIndex = fSizeList->findData(fSettings.Font.Size);
    if (sizeIndex >= 0)
        fSizeList->setCurrentIndex(sizeIndex);
    const int fontIndex = fFontList->findText(fSettings.Font.Name, Qt::MatchFixedString);
    if (fontIndex >= 0)
        fFontList->setCurrentIndex(fontIndex);
    fShowingItem = false;
}

void TFormEditorOptions::ItemChanged() {
    if (fShowingItem)
        return;
    TSynHighlighterAttributes *a = SelectedAttribute();
    if (!a)
        return;
    if (fColorList->currentIndex() >= 0)
        a->Foreground = TColor(fColorList->currentData().toULongLong());
    a->Style = (fBold->isChecked() ? fsBold : 0) | (fItalic->isChecked() ? fsItalic : 0) |
               (fUnderline->isChecked() ? fsUnderline : 0);
    fLexer->ApplyAttributes();
    UpdateHeaderExample();
}

void TFormEditorOptions::ApplySampleFont() {
    if (!fLexer)
        return;
    // A stored size that is no size shows at the default.
    const int size = fSettings.Font.Size > 0 && fSettings.Font.Size <= 96
                         ? fSettings.Font.Size
                         : TEditorSettings::DefaultFontSize;
    fLexer->SetEditorFont(QFont(fSettings.Font.Name, size));
}

QString TFormEditorOptions::HeaderText(const QString &documentName, const QString &eol) const {
    return BuildFileHeader(documentName, fSettings.Author, fSettings.Copyright).join(eol);
}

void TFormEditorOptions::UpdateHeaderExample() {
    if (!fHeaderExample)
        return;
    // The example shows the header in the comment colour and style.
    const TSynHighlighterAttributes *c = fSettings.Highlighter.CommentAttri();
    QFont f(fSettings.Font.Name, fSettings.Font.Size > 0 && fSettings.Font.Size <= 96
                                     ? fSettings.Font.Size
                                     : TEditorSettings::DefaultFontSize);
    f.setStyleHint(QFont::Monospace);
    f.setBold(c->Bold());
    f.setItalic(c->Italic());
    f.setUnderline(c->Underline());
    fHeaderExample->setFont(f);
    QPalette pal = fHeaderExample->palette();
    pal.setColor(QPalette::Text,
                 c->Foreground == clNone
                     ? QColor(Qt::black)
                     : QColor::fromRgb(TSynHighlighterAttributes::ToRgb(c->Foreground)));
    pal.setColor(QPalette::Base, Qt::white);
    fHeaderExample->setPalette(pal);
    fHeaderExample->setPlainText(
        BuildFileHeader(QStringLiteral("untitled.bas"), fAuthor->text(), fCopyright->text())
            .join(QLatin1Char('\n')));
}

void TFormEditorOptions::UpdateFolderLabel() {
    const QString folder = fSettings.DefaultSourceFolder;
    fFolderLabel->setText(folder.isEmpty() ? QStringLiteral("[non selected]")
                                           : QDir::toNativeSeparators(folder));
    fFolderLabel->setToolTip(QDir::toNativeSeparators(folder));
}

void TFormEditorOptions::ChangeFolder() {
    TFolderDlg dlg(this);
    dlg.Caption = QStringLiteral("Default Source Folder");
    dlg.Title =
        QStringLiteral("Please select the default folder you wish to use for your source files:");
    dlg.SetSelection(fSettings.DefaultSourceFolder);
    if (dlg.Execute()) {
        QString chosen = dlg.GetSelectedPath();
        while (chosen.size() > 1 &&
               (chosen.endsWith(QLatin1Char('/')) || chosen.endsWith(QLatin1Char('\\'))))
            chosen.chop(1);
        fSettings.DefaultSourceFolder = velmar::FoldPathCase(chosen);
        UpdateFolderLabel();
    }
}

void TFormEditorOptions::HelpClick() {
    static const char *const topics[3] = {"tabgeneral.htm", "tabhighlighter.htm", "tabheader.htm"};
    const int page = fPages->currentIndex();
    OpenIdeHelp(QString::fromLatin1(topics[page >= 0 && page < 3 ? page : 0]));
}

void TFormEditorOptions::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_F1) {
        OpenIdeHelp(QStringLiteral("options.htm"));
        return;
    }
    QDialog::keyPressEvent(e); // Esc rejects (Cancel)
}
