#pragma once
// pbpsim: a SIMULATED stand-in for the outside PIC BASIC compiler. It
// translates a small subset of PIC BASIC into PIC assembly for 14-bit and PIC18
// devices and has the real assembler (gpasm) build the hex file, listing and
// error file, so that the IDE's compile, results, programmer and debugger
// paths can be exercised without the commercial compiler.
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace pbpsim {

extern const char *const Version; // answered to the version probe

struct TDevice {
    const char *Name; // without "PIC", upper case
    bool Pic18;
    int RamStart, RamEnd; // general purpose RAM pbpsim allocates (bank 0 / access bank)
    bool Usart;
};
const TDevice *FindDevice(const QString &name);
QList<const TDevice *> Devices();

struct TOptions {
    QString Device = QStringLiteral("16F628A");
    bool Listing = false;        // -ol
    bool MacroExpansion = false; // -om+
    QString SourceFile;
};
// Parses the compiler's command line (options, then the source file).
bool ParseArguments(const QStringList &args, TOptions &opt, QString &error);

struct TMessage {
    QString File;
    int Line = 0;
    QString Text;
    bool Warning = false;
    QString Format() const; // "<file>(<line>) ERROR: <text>"
};

// Register names (and addresses) of a device include file.
QHash<QString, int> ReadRegisterNames(const QString &includeFile);

struct TCondState {
    enum TEntry { Off, On, Locked };
    QSet<QString> Defined; // upper case
    QList<TEntry> Stack;
    bool Active() const { return !Stack.contains(Off) && !Stack.contains(Locked); }
    bool Directive(const QString &trimmed, QString &error);
};

class TTranslator {
public:
    TTranslator(const TDevice &device, const TOptions &options);
    // Device registers, for checking names; empty means "trust the assembler".
    QHash<QString, int> Registers;
    // Translates the program and its includes; false with Messages on errors.
    bool Translate(const QString &mainFile, QString &asmText);
    QList<TMessage> Messages;
    bool IcdBuild() const { return m_icd; }
    int MonitorCalls() const { return m_calls; }

    struct TRef;

private:
    struct TStmt;
    bool ProcessFile(const QString &file, bool isMain, int depth);
    void Statement(const QString &file, int line, const QString &text, bool isMain);
    void Error(const QString &file, int line, const QString &text);
    // Pre-scan for the debug monitor and debug directives.
    void Prescan(const QString &file, int depth, QStringList &seen);

    // code generation helpers
    void Emit(const QString &s) { m_code << s; }
    void EmitLabel(const QString &s) { m_code << s; }
    QString NewLabel();
    void RegOp(const QString &op, const TRef &r, int byteOffset, const QString &tail);
    bool LoadAcc(const TRef &r, const QString &acc);
    bool StoreAcc(const TRef &r);
    bool Expression(const QString &file, int line, const QString &text, TRef &single);
    bool ResolveOperand(const QString &file, int line, QString text, TRef &out);
    bool ConstExpr(const QString &text, long &value, QString &why) const;
    bool ResolvePin(const QString &file, int line, const QString &text, TRef &out);
    QString UserName(const QString &basicName) const;
    void Declare(const QString &file, int line, const QString &name, const QString &rest);
    void NeedLabel(const QString &file, int line, const QString &name);
    int Allocate(int bytes, const QString &file, int line);
    void EmitHserSend(const QString &file, int line, const QString &items);
    void EmitHserIn(const QString &file, int line, const QString &items);
    void Finish(QString &asmText);

    const TDevice &m_dev;
    TOptions m_opt;
    QString m_mainFile;
    bool m_icd = false;
    bool m_hasConfig = false; // the program has its own #CONFIG block
    bool m_debugEnabled = true;
    QString m_monitorLabel = QStringLiteral("VLXMonitor");
    int m_calls = 0;
    bool m_inAsm = false;
    int m_nextRam = 0;
    int m_nextBitByte = -1, m_nextBit = 8, m_bitBytes = 0;
    int m_labelCounter = 0;
    bool m_usesPause = false, m_usesHser = false, m_usesDec = false, m_usesRx = false,
         m_usesDebugAddress = false;
    QStringList m_decls, m_code;
    QMap<QString, QString> m_defines; // upper-case name -> value
    QHash<QString, long> m_constants; // lower-case -> value
    QHash<QString, QString> m_labels; // lower-case -> spelling
    QSet<QString> m_definedLabels;    // lower-case, as met in the translation
    struct TLabelUse {
        QString File;
        int Line;
        QString Name;
    };
    QList<TLabelUse> m_labelUses;
    QHash<QString, struct TVarInfo *> m_varIndex;
    QList<struct TVarInfo *> m_varList;
    QStringList m_includedFiles;
    TCondState m_cond, m_preCond; // the translation's, and the prescan's own

public:
    ~TTranslator();
};

// Locates gpasm: the folders of PBP_MPASM (";"-separated), then the PATH.
QString FindAssembler();
// The device include file for gpasm's header folder, or "".
QString FindDeviceInclude(const QString &assembler, const TDevice &device);

// Highest program-memory word address (below 0x2000) of a 14-bit hex file, -1 if none.
int HighestCodeWord(const QString &hexFile);

// The whole compile: translate, write the ".asm", assemble, tidy up. Lines for
// standard output go to out; returns the exit code.
int Compile(const TOptions &options, QStringList &out);

} // namespace pbpsim
