#pragma once
// What the ICD window shows and writes, without widgets: the rows of the four
// memory views with their column texts and change marks, the update-pending
// counter, the Number and String Data boxes' rules, the editor's hover hints,
// the window's settings and the texts of the debugger's message dialogs.
#include "cICDTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace velmar {
class TICDModel;
}

namespace quillpad {

class TICD;
class TICDGPR;

enum class TICDViewKind { Variables = 0, Registers = 1, Memory = 2, EEPROM = 3 };
enum class TICDValueType { Bit, Byte, Word, Long };

struct TICDRow {
    TICDViewKind view = TICDViewKind::Variables;
    TICDValueType type = TICDValueType::Byte;
    QString ident;    // identifier, element index or address text
    QString parent;   // array name for elements
    int index = -1;   // element index for array elements
    int address = -1; // -1: the name resolved to nothing (no value shown)
    int bit = -1;     // bit number inside the byte at address + offset
    int offset = 0;   // element offset in bytes
    QString dec, hex, bin, ascii;
    bool changed = false;
    bool editable = false;
    bool isArray = false;
    std::vector<TICDRow> children;

    bool HasValue() const { return address >= 0 && !isArray; }
    // The Number tab's caption for this row.
    QString Caption() const;
};

namespace icdview {

// The value of a row read from the images (0 for bytes outside them).
quint32 RowValue(const TICDRow &row, const velmar::TICDModel &model);
// Sets the Dec, Hex, Bin and ASCII texts from the images.
void FillTexts(TICDRow &row, const velmar::TICDModel &model);

// The rows of a view, freshly read (nothing marked changed).
std::vector<TICDRow> BuildRows(TICDViewKind view, const TICDGPR &gpr,
                               const velmar::TICDModel &model);
// Number of rows the source has (variables, SFRs, RAM cells, EEPROM bytes).
int SourceCount(TICDViewKind view, const TICDGPR &gpr, const velmar::TICDModel &model);
// Re-reads every row: a row whose Dec text changed takes the new texts and is
// marked changed, otherwise it is marked unchanged. An array row is marked
// changed when one of its elements changed.
void RefreshRows(std::vector<TICDRow> &rows, const velmar::TICDModel &model);
// Rebuilds when the count differs from the source, otherwise refreshes; true
// when the rows were rebuilt.
bool SyncRows(std::vector<TICDRow> &rows, TICDViewKind view, const TICDGPR &gpr,
              const velmar::TICDModel &model);

// --- Number box --------------------------------------------------------------
bool NumberKeyAccepted(QChar c);
// "$" + hex digits, "%" + binary digits or decimal digits only (trimmed).
bool ParseNumber(const QString &text, quint32 &value);

struct TICDWrite {
    bool valid = false;
    bool eeprom = false;
    int address = 0;
    QByteArray bytes;
};
// What Enter in the Number box writes for a row; invalid text or a row that
// cannot be edited gives valid = false.
TICDWrite NumberWrite(const TICDRow &row, const QString &text, const velmar::TICDModel &model);

// --- String Data box ---------------------------------------------------------
enum class TICDTerminator { None, Null, CR, LF, CRLF, LFCR };
QByteArray TerminatorBytes(TICDTerminator t);
QString TerminatorName(TICDTerminator t); // menu caption, also the stored text
TICDTerminator TerminatorFromName(const QString &name, TICDTerminator def);
QList<TICDTerminator> AllTerminators();

// --- update-pending counter --------------------------------------------------
class TICDPending {
public:
    int Counter() const { return m_counter; }
    int Limit() const { return m_limit; }
    void SetLimitForUpdateAll(bool updateAll) { m_limit = updateAll ? 7 : 4; }
    void Set(int value) { m_counter = value; }
    // One refresh of a view: +1 for register, variable and memory views, +3 for
    // the EEPROM view; a counter at the limit returns to 0; 0 stays 0.
    void Advance(TICDViewKind refreshed);
    bool Pending() const { return m_counter >= 1 && m_counter <= m_limit - 1; }

private:
    int m_counter = 0;
    int m_limit = 4;
};

enum class TICDRowIcon { NotEditable, Pending, Changed, Unchanged };
TICDRowIcon RowIcon(const TICDRow &row, const TICDPending &pending);
// Light grey for a changed row while the counter is 0.
bool RowShaded(const TICDRow &row, const TICDPending &pending);

// --- hover hints -------------------------------------------------------------
// The hint for a word under the mouse; "" when nothing matches or a "'" or ";"
// stands left of the mouse on that line (lineLeftOfMouse).
QString HintText(const TICD &icd, const QString &word, const QString &lineLeftOfMouse,
                 bool updateAll, bool eepromShowing, bool pending);

// --- settings ----------------------------------------------------------------
struct TICDViewSettings {
    bool updateAll = false;
    TICDTerminator terminator = TICDTerminator::Null;
    bool autoIncrement = true;
    bool autoClear = true;
    int width = 0; // 0: never stored
    int widths[4][4] = {
        {100, 60, 60, 140}, {100, 60, 60, 120}, {60, 60, 60, 160}, {60, 60, 60, 120}};

    static const int kDefaultWidths[4][4];
    void Load();
    void Save() const;
};
QString ViewKeyName(TICDViewKind view); // "GPRView", "SFRView", "MemView", "EEPromView"

// --- message dialogs ---------------------------------------------------------
enum class TICDDlgResult { OK = 1, Cancel = 2, Yes = 6, No = 7, Help = 255 };

struct TICDBlock {
    enum Kind { Text, Code, Emphasis } kind = Text;
    QStringList parts; // Text/Emphasis: one part; Code: the columns of a fixed-pitch line
};
struct TICDLink {
    QString text;
    TICDDlgResult result = TICDDlgResult::Cancel;
};
struct TICDMessageSpec {
    QString form;  // the dialog's class name, e.g. TFormICDChipID
    QString title; // the bold heading
    QList<TICDBlock> blocks;
    QList<TICDLink> links;
};

TICDMessageSpec ShutdownMessage();
TICDMessageSpec SerialSettingsMessage(const velmar::TOscItem &osc);
// The dialog shown for a non-zero result code.
TICDMessageSpec ErrorMessage(int code);
// The help topic of the timeout and communication-error dialogs, for a folder.
QString HelpFile(const QString &appFolder);
QString HelpTopic();

} // namespace icdview

} // namespace quillpad
