/*
 * Implements the editor options dialog, with General, Highlighter and Program Header tabs over one
 * TEditorSettings. The constructor builds all three pages and then loads the stored settings, and
 * the destructor saves them. Execute takes a snapshot of the highlighter and font, fills the
 * controls in FormShow, and runs the dialog. On OK, TakeControls copies the general and header
 * controls back; on Cancel, the snapshot is restored. Highlighter colours, styles, keyword case
 * and font are written to the settings as soon as they change, so the sample editor updates live.
 * The m_showingItem flag keeps programmatic control updates from being written back.
 */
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

using namespace velmar;

namespace quillpad {

namespace {

// The row order of kItems is also the row order of the item list, so SelectedAttribute can use the
// list row as an index into this table.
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
// Index i fixes both the button m_case[i] and its position on the page. Because the four Case
// values differ, FormShow checks exactly one button for any valid keyword case. The object name
// carries the case number, so "Uppercase all" becomes "ButtonCase3".
const TCaseButton kCaseButtons[4] = {
    {"Default", "Leave keyword as typed", kcAsTyped},
    {"Uppercase all", "All uppercase", kcUpper},
    {"Lowercase all", "All lowercase", kcLower},
    {"Uppercase first character", "Capitalise first character", kcCapitalise},
};

// The stored colour uses the 0x00BBGGRR layout, so it goes through ToRgb before QColor; blue,
// stored as 0xFF0000, fills as 0x0000FF. The border is drawn at width minus 1 and height minus 1
// so that the 1-pixel outline stays inside the 16 by 12 image.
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
    // The spin box stays enabled so its arrows step the value, while its inner line edit is made
    // read-only so that typing is refused.
    auto *s = new QSpinBox(parent);
    s->setRange(lo, hi);
    s->setReadOnly(false);
    s->findChild<QLineEdit *>()->setReadOnly(true);
    return s;
}

} // namespace

// The FontInstalled callback lets the settings check a stored font name against the installed
// families, ignoring letter case.
TFormEditorOptions::TFormEditorOptions(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormEditorOptions"));
    setWindowTitle(QStringLiteral("Options"));
    m_settings.FontInstalled = [](const QString &name) {
        return QFontDatabase::families().contains(name, Qt::CaseInsensitive);
    };

    auto *main = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("Pages"));
    auto *general = new QWidget;
    auto *highlighter = new QWidget;
    auto *header = new QWidget;
    m_pages->addTab(general, QStringLiteral("General"));
    m_pages->addTab(highlighter, QStringLiteral("Highlighter"));
    m_pages->addTab(header, QStringLiteral("Program Header"));
    main->addWidget(m_pages);
    // The Highlighter page creates m_lexer, and ApplySampleFont, called through LoadFromRegistry,
    // needs it. For that reason the pages are built before the load at the end of the constructor.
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
    // Switching tabs refreshes the header preview, so it picks up any comment colour or font
    // changed on the Highlighter tab.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { UpdateHeaderExample(); });

    SetDialogFont(this);
    setMinimumSize(700, 560);
    // SetDefaults runs before Load, so any value the store lacks keeps its default.
    LoadFromRegistry();
}

// The settings are saved however the dialog closes. After Cancel, Execute has already restored the
// highlighter and font, and the general and header values change only through TakeControls on OK.
TFormEditorOptions::~TFormEditorOptions() {
    SaveToRegistry();
}

void TFormEditorOptions::LoadFromRegistry() {
    m_settings.SetDefaults();
    m_settings.Load();
    ApplySampleFont();
}

void TFormEditorOptions::SaveToRegistry() {
    m_settings.Save();
}

// Rows that hold a single checkbox span all three columns. The two rows with a spin box place the
// checkbox, the spin box and a unit label in columns 0 to 2. row advances only with the last
// widget of a row.
void TFormEditorOptions::BuildGeneralPage(QWidget *page) {
    auto *lay = new QVBoxLayout(page);
    auto *env = new QGroupBox(QStringLiteral("Environment"), page);
    auto *g = new QGridLayout(env);
    // The lambda stores the new box in the referenced member and also returns it, so each member
    // is set inside the addWidget call.
    auto check = [&](QCheckBox *&box, const char *caption, const char *name) {
        box = new QCheckBox(QString::fromLatin1(caption), env);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    int row = 0;
    g->addWidget(check(m_lineNumbers, "Show line numbers in left gutter", "CheckLineNumbers"),
                 row++, 0, 1, 3);
    g->addWidget(check(m_rightGutter, "Show right gutter at", "CheckRightGutter"), row, 0);
    // The right gutter can be set from 4 to 160 characters, and the tab width below from 1 to 32
    // spaces.
    m_gutterWidth = ReadOnlySpin(4, 160, env);
    m_gutterWidth->setObjectName(QStringLiteral("SpinRightGutter"));
    g->addWidget(m_gutterWidth, row, 1);
    g->addWidget(new QLabel(QStringLiteral("characters"), env), row++, 2);
    g->addWidget(check(m_smartTabs, "Use smart tabs", "CheckSmartTabs"), row++, 0, 1, 3);
    g->addWidget(check(m_tabsToSpaces, "Convert tabs to spaces, width is", "CheckTabsToSpaces"),
                 row, 0);
    m_tabWidth = ReadOnlySpin(1, 32, env);
    m_tabWidth->setObjectName(QStringLiteral("SpinTabWidth"));
    g->addWidget(m_tabWidth, row, 1);
    g->addWidget(new QLabel(QStringLiteral("spaces"), env), row++, 2);
    g->addWidget(check(m_autoIndent, "Automatically indent", "CheckAutoIndent"), row++, 0, 1, 3);
    g->addWidget(check(m_wrapTabs, "Wrap document selection tabs", "CheckWrapTabs"), row++, 0, 1,
                 3);
    g->addWidget(check(m_autoError, "Automatically jump to first error", "CheckAutoError"), row++,
                 0, 1, 3);
    g->addWidget(check(m_clearUndo, "Clear undo history after compile", "CheckClearUndo"), row++, 0,
                 1, 3);
    g->addWidget(check(m_openLast, "Open last file(s) when application starts", "CheckOpenLast"),
                 row++, 0, 1, 3);
    g->addWidget(
        check(m_fullTitle, "Display full filename path in application title bar", "CheckFullTitle"),
        row++, 0, 1, 3);
    g->addWidget(check(m_reloadPrompt, "Prompt if file reload required", "CheckReloadPrompt"),
                 row++, 0, 1, 3);
    g->addWidget(check(m_autoCorrect, "Auto change identifiers ", "CheckAutoCorrect"), row++, 0, 1,
                 3);
    g->addWidget(check(m_pbpExt, "Use *.PBP as default extension on file save", "CheckPbpExt"),
                 row++, 0, 1, 3);
    lay->addWidget(env);

    auto *src = new QGroupBox(QStringLiteral("Default Source Folder"), page);
    auto *h = new QHBoxLayout(src);
    m_folderLabel = new QLabel(QStringLiteral("[non selected]"), src);
    m_folderLabel->setObjectName(QStringLiteral("LabelFolder"));
    auto *change = new QPushButton(QStringLiteral("Change..."), src);
    change->setObjectName(QStringLiteral("ButtonChangeFolder"));
    m_folderEnabled = new QCheckBox(QStringLiteral("Enabled"), src);
    m_folderEnabled->setObjectName(QStringLiteral("CheckFolderEnabled"));
    h->addWidget(m_folderLabel, 1);
    h->addWidget(change);
    h->addWidget(m_folderEnabled);
    lay->addWidget(src);
    lay->addStretch();
    connect(change, &QPushButton::clicked, this, &TFormEditorOptions::ChangeFolder);
}

// The sample is built from m_settings.Highlighter. After each change to that highlighter,
// ApplyAttributes is called so the sample repaints in the new colours.
void TFormEditorOptions::BuildHighlighterPage(QWidget *page) {
    auto *lay = new QGridLayout(page);
    auto *example = new QGroupBox(QStringLiteral("Example"), page);
    auto *ev = new QVBoxLayout(example);
    m_sample = new QsciScintilla(example);
    m_sample->setObjectName(QStringLiteral("SampleEditor"));
    m_lexer = new TSampleLexer(m_settings.Highlighter, m_sample);
    m_sample->setLexer(m_lexer);
    // Setting margins 0 to 2 to zero width hides the gutters, so the sample shows text only.
    m_sample->setMarginWidth(0, 0);
    m_sample->setMarginWidth(1, 0);
    m_sample->setMarginWidth(2, 0);
    m_sample->setText(EditorSampleLines().join(QLatin1Char('\n')));
    m_sample->setReadOnly(true);
    ev->addWidget(m_sample);
    lay->addWidget(example, 0, 0, 1, 2);

    auto *fontBox = new QGroupBox(QStringLiteral("Font Properties"), page);
    auto *fv = new QVBoxLayout(fontBox);
    m_fontList = new QComboBox(fontBox);
    m_fontList->setObjectName(QStringLiteral("ListFont"));
    m_fontList->addItems(QFontDatabase::families());
    // The default font is added when it is not installed. That way ShowItem can still select it
    // after a load fell back to it.
    if (m_fontList->findText(TEditorSettings::DefaultFont) < 0)
        m_fontList->addItem(TEditorSettings::DefaultFont);
    fv->addWidget(m_fontList);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Size:"), fontBox));
    m_sizeList = new QComboBox(fontBox);
    m_sizeList->setObjectName(QStringLiteral("ListSize"));
    // Each entry carries its size as item data for ShowItem's findData. A stored size outside 6 to
    // 16 matches no entry, and the combo then keeps its current choice.
    for (int s = 6; s <= 16; ++s)
        m_sizeList->addItem(QStringLiteral("%1 pt").arg(s), s);
    sizeRow->addWidget(m_sizeList);
    fv->addLayout(sizeRow);
    lay->addWidget(fontBox, 1, 0);

    auto *caseBox = new QGroupBox(QStringLiteral("Reserved Word Formatting"), page);
    auto *cv = new QVBoxLayout(caseBox);
    auto *caseGroup = new QButtonGroup(caseBox);
    for (int i = 0; i < 4; ++i) {
        m_case[i] = new QRadioButton(QString::fromLatin1(kCaseButtons[i].Caption), caseBox);
        m_case[i]->setToolTip(QString::fromLatin1(kCaseButtons[i].Hint));
        m_case[i]->setObjectName(QStringLiteral("ButtonCase%1").arg(kCaseButtons[i].Case));
        caseGroup->addButton(m_case[i]);
        cv->addWidget(m_case[i]);
        const int kc = kCaseButtons[i].Case;
        // kc is captured by value for each button. The click changes the settings at once so the
        // sample shows the new case, and TakeControls sets the same case again on OK.
        connect(m_case[i], &QRadioButton::clicked, this, [this, kc] {
            m_settings.Highlighter.SetKeywordCase(kc);
            m_lexer->ApplyAttributes();
        });
    }
    lay->addWidget(caseBox, 2, 0);

    auto *itemBox = new QGroupBox(QStringLiteral("Item Properties"), page);
    auto *iv = new QGridLayout(itemBox);
    m_itemList = new QListWidget(itemBox);
    m_itemList->setObjectName(QStringLiteral("ListItems"));
    for (const TItem &it : kItems)
        m_itemList->addItem(QString::fromLatin1(it.Caption));
    m_itemList->setMinimumWidth(190);
    iv->addWidget(m_itemList, 0, 0, 4, 1);
    iv->addWidget(new QLabel(QStringLiteral("Color:"), itemBox), 0, 1, Qt::AlignBottom);
    m_colorList = new QComboBox(itemBox);
    m_colorList->setObjectName(QStringLiteral("ListColor"));
    for (const TNamedColor &c : EditorColorList())
        m_colorList->addItem(Swatch(c.Color), QString::fromLatin1(c.Name), qulonglong(c.Color));
    iv->addWidget(m_colorList, 1, 1);
    m_bold = new QCheckBox(QStringLiteral("Bold"), itemBox);
    m_bold->setObjectName(QStringLiteral("CheckBold"));
    m_italic = new QCheckBox(QStringLiteral("Italic"), itemBox);
    m_italic->setObjectName(QStringLiteral("CheckItalic"));
    m_underline = new QCheckBox(QStringLiteral("Underline"), itemBox);
    m_underline->setObjectName(QStringLiteral("CheckUnderline"));
    auto *styles = new QHBoxLayout;
    styles->addWidget(m_bold);
    styles->addWidget(m_italic);
    styles->addWidget(m_underline);
    iv->addLayout(styles, 2, 1);
    iv->setRowStretch(3, 1);
    lay->addWidget(itemBox, 1, 1, 2, 1);

    connect(m_itemList, &QListWidget::currentRowChanged, this, [this] { ShowItem(); });
    connect(m_colorList, &QComboBox::currentIndexChanged, this, [this] { ItemChanged(); });
    for (QCheckBox *b : {m_bold, m_italic, m_underline})
        connect(b, &QCheckBox::toggled, this, [this] { ItemChanged(); });
    // Changes made by ShowItem while it syncs the combos are ignored here, and so is an empty
    // name, so only a user's pick reaches the settings.
    connect(m_fontList, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        if (m_showingItem || name.isEmpty())
            return;
        m_settings.Font.Name = name;
        ApplySampleFont();
    });
    // An index of -1, meaning no selection, is ignored as well, which keeps itemData from
    // returning 0.
    connect(m_sizeList, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_showingItem || i < 0)
            return;
        m_settings.Font.Size = m_sizeList->itemData(i).toInt();
        ApplySampleFont();
    });
}

void TFormEditorOptions::BuildHeaderPage(QWidget *page) {
    auto *lay = new QVBoxLayout(page);
    auto *example = new QGroupBox(QStringLiteral("Example"), page);
    auto *ev = new QVBoxLayout(example);
    m_headerExample = new QPlainTextEdit(example);
    m_headerExample->setObjectName(QStringLiteral("HeaderExample"));
    m_headerExample->setReadOnly(true);
    m_headerExample->setLineWrapMode(QPlainTextEdit::NoWrap);
    ev->addWidget(m_headerExample);
    lay->addWidget(example, 1);

    auto *details = new QGroupBox(QStringLiteral("Author and Copyright Details"), page);
    auto *g = new QGridLayout(details);
    g->addWidget(new QLabel(QStringLiteral("Author:"), details), 0, 0);
    m_author = new QLineEdit(details);
    m_author->setObjectName(QStringLiteral("EditAuthor"));
    m_author->setMaxLength(49);
    g->addWidget(m_author, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Copyright:"), details), 1, 0);
    m_copyright = new QLineEdit(details);
    m_copyright->setObjectName(QStringLiteral("EditCopyright"));
    m_copyright->setMaxLength(30);
    g->addWidget(m_copyright, 1, 1);
    m_headerAuto = new QCheckBox(QStringLiteral("Insert automatically into new document"), details);
    m_headerAuto->setObjectName(QStringLiteral("CheckHeaderAuto"));
    g->addWidget(m_headerAuto, 2, 0, 1, 2);
    lay->addWidget(details);
    connect(m_author, &QLineEdit::textChanged, this, [this] { UpdateHeaderExample(); });
    connect(m_copyright, &QLineEdit::textChanged, this, [this] { UpdateHeaderExample(); });
}

// Copies every setting into its control. setChecked on the case buttons does not emit clicked, so
// no case is applied twice. Row 0 is selected the first time so that ShowItem has an attribute to
// show.
void TFormEditorOptions::FormShow() {
    const TEditorSettings &s = m_settings;
    m_lineNumbers->setChecked(s.ShowLineNumbers);
    m_rightGutter->setChecked(s.ShowRightGutter);
    m_gutterWidth->setValue(s.RightGutterWidth); // the spin box keeps to its own limits
    m_smartTabs->setChecked(s.SmartTab);
    m_tabsToSpaces->setChecked(s.SpaceToTab);
    m_tabWidth->setValue(s.TabWidth);
    m_autoIndent->setChecked(s.AutoIndent);
    m_wrapTabs->setChecked(s.MultilineTab);
    m_autoError->setChecked(s.AutoError);
    m_clearUndo->setChecked(s.ClearUndo);
    m_openLast->setChecked(s.OpenLastFile);
    m_fullTitle->setChecked(s.FullTitleFilename);
    m_reloadPrompt->setChecked(s.FileChangePrompt);
    m_autoCorrect->setChecked(s.AutoCorrect);
    m_pbpExt->setChecked(s.PBPDefaultExt);
    m_folderEnabled->setChecked(s.DefaultSourceEnabled);
    UpdateFolderLabel();
    m_headerAuto->setChecked(s.HeaderAuto);
    m_author->setText(s.Author);
    m_copyright->setText(s.Copyright);
    for (int i = 0; i < 4; ++i)
        m_case[i]->setChecked(kCaseButtons[i].Case == s.Highlighter.KeywordCase());
    if (m_itemList->currentRow() < 0)
        m_itemList->setCurrentRow(0);
    ShowItem();
    ApplySampleFont();
    UpdateHeaderExample();
    // The OK button is found by the object name set in the constructor.
    findChild<QPushButton *>(QStringLiteral("ButtonOK"))->setFocus();
}

void TFormEditorOptions::TakeControls() {
    TEditorSettings &s = m_settings;
    s.ShowLineNumbers = m_lineNumbers->isChecked();
    s.ShowRightGutter = m_rightGutter->isChecked();
    s.RightGutterWidth = m_gutterWidth->value();
    s.SmartTab = m_smartTabs->isChecked();
    s.SpaceToTab = m_tabsToSpaces->isChecked();
    s.TabWidth = m_tabWidth->value();
    s.AutoIndent = m_autoIndent->isChecked();
    s.MultilineTab = m_wrapTabs->isChecked();
    s.AutoError = m_autoError->isChecked();
    s.ClearUndo = m_clearUndo->isChecked();
    s.OpenLastFile = m_openLast->isChecked();
    s.FullTitleFilename = m_fullTitle->isChecked();
    s.FileChangePrompt = m_reloadPrompt->isChecked();
    s.AutoCorrect = m_autoCorrect->isChecked();
    s.PBPDefaultExt = m_pbpExt->isChecked();
    s.DefaultSourceEnabled = m_folderEnabled->isChecked();
    s.HeaderAuto = m_headerAuto->isChecked();
    s.Author = TEditorSettings::DetailOrDefault(m_author->text());
    s.Copyright = TEditorSettings::DetailOrDefault(m_copyright->text());
    for (int i = 0; i < 4; ++i)
        if (m_case[i]->isChecked())
            s.Highlighter.SetKeywordCase(kCaseButtons[i].Case);
}

// The keyword case is saved and restored with its own call next to Assign. The snapshot exists
// only for the duration of this call.
bool TFormEditorOptions::Execute() {
    m_snapshot = std::make_unique<TSynPICBasic>();
    m_snapshot->Assign(m_settings.Highlighter);
    m_snapshot->SetKeywordCase(m_settings.Highlighter.KeywordCase());
    m_snapshotFont = m_settings.Font;
    FormShow();
    const bool ok = exec() == QDialog::Accepted;
    if (ok) {
        TakeControls();
    } else {
        // Cancel undoes any live edits to the attributes, keyword case and font, and then
        // reapplies the restored font to the sample.
        m_settings.Highlighter.Assign(*m_snapshot);
        m_settings.Highlighter.SetKeywordCase(m_snapshot->KeywordCase());
        m_settings.Font = m_snapshotFont;
        ApplySampleFont();
    }
    m_snapshot.reset();
    return ok;
}

// Returns null when no row is selected or the row lies outside kItems. The accessor is const but
// returns a changeable attribute, which is why this const method can hand one out.
TSynHighlighterAttributes *TFormEditorOptions::SelectedAttribute() const {
    const int row = m_itemList->currentRow();
    if (row < 0 || row >= int(std::size(kItems)))
        return nullptr;
    return (m_settings.Highlighter.*kItems[row].Attr)();
}

// m_showingItem stays true while the controls are set. This stops the setCurrentIndex and
// setChecked calls from reaching ItemChanged and the font lambdas, which would otherwise write the
// values back. The font is matched ignoring letter case.
void TFormEditorOptions::ShowItem() {
    m_showingItem = true;
    if (const TSynHighlighterAttributes *a = SelectedAttribute()) {
        m_colorList->setCurrentIndex(EditorColorIndex(a->Foreground));
        m_bold->setChecked(a->Bold());
        m_italic->setChecked(a->Italic());
        m_underline->setChecked(a->Underline());
    }
    const int sizeIndex = m_sizeList->findData(m_settings.Font.Size);
    if (sizeIndex >= 0)
        m_sizeList->setCurrentIndex(sizeIndex);
    const int fontIndex = m_fontList->findText(m_settings.Font.Name, Qt::MatchFixedString);
    if (fontIndex >= 0)
        m_fontList->setCurrentIndex(fontIndex);
    m_showingItem = false;
}

// The style is rebuilt from all three boxes rather than toggled. Bold plus underline gives 1|4 =
// 5, which StyleString writes as "BU". The colour is taken only when the combo has a selection.
void TFormEditorOptions::ItemChanged() {
    if (m_showingItem)
        return;
    TSynHighlighterAttributes *a = SelectedAttribute();
    if (!a)
        return;
    if (m_colorList->currentIndex() >= 0)
        a->Foreground = TColor(m_colorList->currentData().toULongLong());
    a->Style = (m_bold->isChecked() ? fsBold : 0) | (m_italic->isChecked() ? fsItalic : 0) |
               (m_underline->isChecked() ? fsUnderline : 0);
    m_lexer->ApplyAttributes();
    UpdateHeaderExample();
}

// Guards against m_lexer being null before the Highlighter page exists. A stored size of 0 or 200
// is shown at DefaultFontSize, while the setting itself is left unchanged.
void TFormEditorOptions::ApplySampleFont() {
    if (!m_lexer)
        return;
    // A stored size that is no size shows at the default.
    const int size = m_settings.Font.Size > 0 && m_settings.Font.Size <= 96
                         ? m_settings.Font.Size
                         : TEditorSettings::DefaultFontSize;
    m_lexer->SetEditorFont(QFont(m_settings.Font.Name, size));
}

QString TFormEditorOptions::HeaderText(const QString &documentName, const QString &eol) const {
    return BuildFileHeader(documentName, m_settings.Author, m_settings.Copyright).join(eol);
}

// Uses the live line-edit text so the preview follows typing before OK. A comment colour of clNone
// is shown as black on white.
void TFormEditorOptions::UpdateHeaderExample() {
    if (!m_headerExample)
        return;
    // The example shows the header in the comment colour and style.
    const TSynHighlighterAttributes *c = m_settings.Highlighter.CommentAttri();
    QFont f(m_settings.Font.Name, m_settings.Font.Size > 0 && m_settings.Font.Size <= 96
                                      ? m_settings.Font.Size
                                      : TEditorSettings::DefaultFontSize);
    f.setStyleHint(QFont::Monospace);
    f.setBold(c->Bold());
    f.setItalic(c->Italic());
    f.setUnderline(c->Underline());
    m_headerExample->setFont(f);
    QPalette pal = m_headerExample->palette();
    pal.setColor(QPalette::Text,
                 c->Foreground == clNone
                     ? QColor(Qt::black)
                     : QColor::fromRgb(TSynHighlighterAttributes::ToRgb(c->Foreground)));
    pal.setColor(QPalette::Base, Qt::white);
    m_headerExample->setPalette(pal);
    m_headerExample->setPlainText(
        BuildFileHeader(QStringLiteral("untitled.bas"), m_author->text(), m_copyright->text())
            .join(QLatin1Char('\n')));
}

// An empty folder shows the placeholder, and the tooltip always holds the full native path.
void TFormEditorOptions::UpdateFolderLabel() {
    const QString folder = m_settings.DefaultSourceFolder;
    m_folderLabel->setText(folder.isEmpty() ? QStringLiteral("[non selected]")
                                            : QDir::toNativeSeparators(folder));
    m_folderLabel->setToolTip(QDir::toNativeSeparators(folder));
}

// Trailing slashes and backslashes are removed, but the loop keeps at least one character.
// "/home/src//" becomes "/home/src", and a lone "/" stays as it is. The result goes straight into
// the settings rather than waiting for OK.
void TFormEditorOptions::ChangeFolder() {
    TFolderDlg dlg(this);
    dlg.Caption = QStringLiteral("Default Source Folder");
    dlg.Title =
        QStringLiteral("Please select the default folder you wish to use for your source files:");
    dlg.SetSelection(m_settings.DefaultSourceFolder);
    if (dlg.Execute()) {
        QString chosen = dlg.GetSelectedPath();
        while (chosen.size() > 1 &&
               (chosen.endsWith(QLatin1Char('/')) || chosen.endsWith(QLatin1Char('\\'))))
            chosen.chop(1);
        m_settings.DefaultSourceFolder = velmar::FoldPathCase(chosen);
        UpdateFolderLabel();
    }
}

// The topics follow the order in which the tabs were added. An index outside 0 to 2 falls back to
// the General topic.
void TFormEditorOptions::HelpClick() {
    static const char *const topics[3] = {"tabgeneral.htm", "tabhighlighter.htm", "tabheader.htm"};
    const int page = m_pages->currentIndex();
    OpenIdeHelp(QString::fromLatin1(topics[page >= 0 && page < 3 ? page : 0]));
}

// F1 opens the general options topic whichever tab is shown, unlike the Help button, which picks a
// topic per tab.
void TFormEditorOptions::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_F1) {
        OpenIdeHelp(QStringLiteral("options.htm"));
        return;
    }
    QDialog::keyPressEvent(e); // Esc rejects (Cancel)
}

} // namespace quillpad
