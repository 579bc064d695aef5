/*
 * Translates the parsed program into PIC assembler text. TGen walks the statements in source
 * order, evaluates each expression into the system register A (V?R0), with B (V?R4) as the second
 * operand, and stores results into the places the symbol pass resolved. It tracks the selected RAM
 * bank in m_bank so that bank switches are emitted only when needed, and on every core but Core16
 * each label is entered with the system block's bank selected. Expression temporaries V?T0.. are
 * taken and released like a stack, and their peak count decides how many get RAM. Run builds the
 * symbols, fixes the arithmetic width, generates m_code, then Layout assembles the listing; the
 * statement lowering functions called with *this emit code through the same TCodeGen interface.
 */
#include "cCodeGen.h"
#include "cAsmText.h"
#include "cCodeGenApi.h"
#include "cPageCheck.h"
#include "cRamAlloc.h"
#include "cSymbols.h"
#include "cTargetCore.h"
#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <functional>

namespace velc {

namespace {

// Eval leaves every result here at m_width bytes, and most helpers below overwrite it, so a value
// that must survive another evaluation is first copied to a temporary.
const QString A = QStringLiteral("V?R0"); // first operand and result
// Binary operators and comparisons read their right operand here; EvalPair fills it after A, going
// through a temporary when the right side is not a leaf.
const QString B = QStringLiteral("V?R4"); // second operand

// "reg + i", the offset in the assembler's radix (hex by default).
QString Plus(const QString &reg, int i) {
    // Example: Plus("V?R0", 10) gives "V?R0 + 0xa". Offset 0 returns the name alone, so
    // single-byte operands stay plain.
    return i == 0 ? reg : QStringLiteral("%1 + 0x%2").arg(reg).arg(i, 0, 16);
}

// Only the six order and equality tests. Eval and ApplyBinary use it to reject comparisons in a
// value context, and CondJump uses it to route them to the compare-and-jump code.
bool IsComparison(TOp op) {
    return op == TOp::Eq || op == TOp::Ne || op == TOp::Lt || op == TOp::Gt || op == TOp::Le ||
           op == TOp::Ge;
}

// Implements TCodeGen so that the separate statement lowering functions share its bank tracking,
// temporaries, labels and evaluation. One object serves one build through Run.
class TGen final : public TCodeGen {
public:
    // m_sym and m_core are set up from the device here; m_rt is only created in Run once the width
    // is known, so Runtime() relies on Run having started.
    TGen(const TProgram &program, const TDevice &device, const TBuildSettings &settings,
         TDiagnostics &diag)
        : m_program(program), m_dev(device), m_settings(settings), m_diag(diag),
          m_sym(device, diag), m_core(MakeTargetCore(device)) {}

    bool Run(QStringList &out);

    // ---- TCodeGen
    const TDevice &Device() const override { return m_dev; }
    // Filled by Collect at the start of Run.
    const TDefines &Defines() const override { return m_defines; }
    const TBuildSettings &Settings() const override { return m_settings; }
    TDiagnostics &Diag() override { return m_diag; }
    TRuntime &Runtime() override { return *m_rt; }
    // Reports the program-wide width (2, or 4 for LONG on Core16), not m_width, which may be
    // narrowed to 1 for a while.
    int ValueWidth() const override { return m_full; }
    // Appends raw text without touching m_bank; a caller that changes the bank this way leaves
    // m_bank stale unless it calls ForgetBank.
    void Emit(const QString &line) override { m_code << line; }
    // On the 14-bit cores every jump to a label is made with bank 0 selected, so
    // that a label starts in bank 0 (a path falling into it selects bank 0 first).
    void EmitLabel(const QString &label) override {
        // Only a path that can fall into the label needs its own switch: every jump emitted
        // through Goto, Call or SkipGoto has already selected bank 0 on these cores.
        if (m_labelBank0 && m_reachable)
            Bank0();
        m_code << label;
        // After a label the system bank is known to be selected on 14-bit cores; on Core16 labels
        // give no such guarantee, so -1 forces the next access to select its bank.
        m_bank = m_labelBank0 ? m_sysBank : -1;
        m_reachable = true;
    }
    QString NewLabel() override {
        // Example: the third label taken is "V?L00003". Numbers are zero-padded to at least five
        // digits and never reused within a build.
        return QStringLiteral("V?L%1").arg(++m_labels, 5, 10, QLatin1Char('0'));
    }
    QString LabelName(const QString &basicLabel, const TPos &pos) override;
    // On 14-bit cores bank 0 is selected before the jump, keeping the rule that labels start
    // there, and then the target's page is selected.
    void Goto(const QString &label) override {
        if (m_labelBank0)
            Bank0();
        m_code << m_core->PageSel(label);
        m_code << QStringLiteral("\tgoto %1").arg(label);
        // Code after an unconditional jump cannot be fallen into, which tells EmitLabel not to add
        // a bank switch for a path that does not exist.
        m_reachable = false;
    }
    void Call(const QString &label) override {
        if (m_labelBank0)
            Bank0();
        m_code << m_core->PageSel(label);
        m_code << QStringLiteral("\tcall %1").arg(label);
        // Every RETURN on 14-bit cores is preceded by a switch to bank 0, so the system bank is
        // known after the call; on Core16 the callee's bank is not tracked.
        m_bank = m_labelBank0 ? m_sysBank : -1;
    }
    void CallRuntime(TRt routine) override {
        // Registers the routine with the runtime before the call is emitted; the call itself is
        // made with bank 0 selected.
        m_rt->Use(routine);
        Bank0();
        const QString name = TRuntime::Name(routine);
        m_code << m_core->PageSel(name);
        m_code << QStringLiteral("\tcall %1").arg(name);
        // On non-Core16 cores bank 0 is assumed after the routine returns; on Core16 m_bank keeps
        // the bank that Bank0 selected before the call.
        if (m_dev.Core != TCore::Core16)
            m_bank = 0;
    }
    // EmitInit lines are placed after V?Init and before the main code; EmitData lines go after all
    // code (see Layout).
    void EmitInit(const QString &line) override { m_init << line; }
    void EmitData(const QString &line) override { m_data << line; }
    int DataLocation(const TStmt &s) override { return m_sym.DataLocation(s); }
    // The EEPROM contents the runtime collected during generation; GenerateProgram copies them out
    // only after a successful run.
    const std::map<int, int> &EepromImage() const { return m_rt->EepromImage; }
    // "Bank 0" here means whichever bank holds the system block, found through m_sysAddress.
    void Bank0() override { SelectBank(m_sysAddress); }
    void SelectBank(int address) override {
        // Negative addresses and registers the core reports as unbanked need no selection, and
        // m_bank is left as it was.
        if (address < 0 || m_core->Unbanked(address))
            return;
        const int b = m_core->BankOf(address);
        // The core is given the bank believed selected (-1 when unknown) together with the wanted
        // one; m_bank then records the new bank.
        m_code << m_core->SelectBank(m_bank, b);
        m_bank = b;
    }
    void ForgetBank() override { m_bank = -1; }
    void Op(const QString &mnemonic, const QString &operand, int address,
            const QString &dest = QString()) override {
        // A negative address stands for the system block, whose address is passed in its place.
        m_code << m_core->Op(mnemonic, operand, address < 0 ? m_sysAddress : address, dest);
    }
    void BitOp(const QString &mnemonic, const QString &operand, int address, int bit) override {
        m_code << m_core->BitOp(mnemonic, operand, address < 0 ? m_sysAddress : address,
                                QString::number(bit));
    }
    QString CarryBit() const override { return QStringLiteral("STATUS, C"); }
    QString ZeroBit() const override { return QStringLiteral("STATUS, Z"); }
    // Every constant test in this file goes through the symbol pass, so what counts as a constant
    // is decided there.
    bool ConstValue(const TExpr &e, long long &value) override {
        return m_sym.ConstValue(e, value);
    }
    bool EvalTo(const TExpr &e, const QString &reg, int width) override;
    bool Store(const TExpr &target, const QString &reg, int width) override;
    bool StoreW(const TExpr &target) override;
    TPlace PlaceOf(const TExpr &e) override;
    void LoadLiteral(const QString &reg, int width, long long value) override;
    bool JumpIfFalse(const TExpr &cond, const QString &label) override;
    // The FSR is loaded from the two given registers with bank 0 selected; the core chooses the
    // instructions.
    void LoadIndirect(const QString &lo, const QString &hi) override {
        Bank0();
        m_code << m_core->LoadFsr(lo, hi);
    }
    QString IndirectData() const override { return m_core->Indf(); }
    QString IndirectLow() const override { return m_core->FsrLow(); }
    // TakeTemp and ReleaseTemp pair in stack order: ReleaseTemp only lowers the depth, so the last
    // name taken is the next one handed out again.
    QString TakeTemp() override;
    int TakeSharedRam(int bytes) override { return m_sym.TakeShared(bytes); }
    void ReleaseTemp() override { --m_tempDepth; }
    void Unsupported(const TPos &pos, const QString &what) override {
        // Error 300 carries the description of the construct as its argument.
        m_diag.Report(300, pos, {what});
    }

private:
    // byte access helpers (bank handled)
    void Movf(const QString &asmText, int address) { // W = byte
        // Unlike S, these helpers select the operand's own bank first, so they work for user
        // variables anywhere in RAM.
        SelectBank(address);
        m_code << m_core->Op(QStringLiteral("movf"), asmText, address, QStringLiteral("W"));
    }
    void Movwf(const QString &asmText, int address) {
        SelectBank(address);
        m_code << m_core->Op(QStringLiteral("movwf"), asmText, address, QString());
    }
    void Clrf(const QString &asmText, int address) {
        SelectBank(address);
        m_code << m_core->Op(QStringLiteral("clrf"), asmText, address, QString());
    }
    // system register instructions (bank 0 selected by the caller)
    void S(const QString &mn, const QString &reg, int i, const QString &dest = QString()) {
        // Always passes m_sysAddress, so the core treats every system register as lying in the
        // system bank; the caller must already have selected it.
        m_code << m_core->Op(mn, Plus(reg, i), m_sysAddress, dest);
    }
    void SBit(const QString &mn, const QString &reg, int i, int bit) {
        m_code << m_core->BitOp(mn, Plus(reg, i), m_sysAddress, QString::number(bit));
    }
    void Status(const QString &mn, const QString &bit) {
        // STATUS is passed with address 3 for the core's access decision.
        m_code << m_core->BitOp(mn, QStringLiteral("STATUS"), 3, bit);
    }
    void Lit(const QString &mn, long long v) {
        // A literal instruction with its value written by Hex2; no bank is involved.
        m_code << QStringLiteral("\t%1 %2").arg(mn, Hex2(v));
    }
    // A skip instruction on a STATUS flag followed by a jump: page selected first.
    void SkipGoto(const QString &skip, const QString &flag, const QString &label) {
        // The page select comes before the skip: placed between skip and goto it would be the
        // instruction skipped, and the goto would run with the wrong page.
        if (m_labelBank0)
            Bank0();
        m_code << m_core->PageSel(label);
        Status(skip, flag);
        m_code << QStringLiteral("\tgoto %1").arg(label);
    }
    // Moves width bytes between two system registers through W; both must be in the system bank,
    // which is selected first.
    void Copy(const QString &from, const QString &to, int width) {
        Bank0();
        for (int i = 0; i < width; ++i) {
            S(QStringLiteral("movf"), from, i, QStringLiteral("W"));
            S(QStringLiteral("movwf"), to, i);
        }
    }

    bool Eval(const TExpr &e);                     // into A at m_width
    bool EvalPair(const TExpr &l, const TExpr &r); // A = l, B = r
    bool IsLeaf(const TExpr &e);
    bool LoadLeaf(const TExpr &e, const QString &reg);
    bool LoadRef(const TRef &r, const QString &reg);
    bool LoadIndexed(const TExpr &e, const QString &reg);
    // Scales the index by the element size and adds the array's base, leaving FSR at the element's
    // first byte.
    bool PointAtElement(const TExpr &indexExpr, const TRef &array, int elemBytes);
    void PointAtA(int base);
    bool BitIndexed(const TExpr &e, TRef &r, int &bit0);
    bool PointAtBit(const TExpr &indexExpr, const TRef &r, int bit0, const QString &mask);
    bool ApplyBinary(TOp op, const TPos &pos);
    bool ApplyUnary(TOp op, const TPos &pos);
    void AddAB();
    void SubAB(const QString &dst, const QString &src); // dst = dst - src
    void CompareC(const QString &x, const QString &y);  // C = x >= y
    void EqualZ();                                      // Z = (A == B), A destroyed
    void TestZeroA();                                   // Z = (A == 0)
    void WFromCount(const QString &reg);                // W = count (0xFF when >= 256)
    bool CondJump(const TExpr &c, const QString &label, bool jumpWhen);
    // A op B; signed in a program with LONG unless `unsignedOnly`.
    bool CompareJump(TOp op, const QString &label, bool jumpWhen, bool unsignedOnly = false);
    // A LONG program's values are signed: flipping bit 31 of both operands maps
    // the signed order onto the unsigned one the comparisons compute.
    bool SignedWidth() const { return m_width == 4; }
    // Always toggles byte 3 bit 7, so it is only meaningful at width 4. Example: -1 (0xFFFFFFFF)
    // becomes 0x7FFFFFFF and 0 becomes 0x80000000, so -1 then compares below 0 unsigned.
    void FlipSign(const QString &reg) { SBit(QStringLiteral("btg"), reg, 3, 7); }
    void CompareConstJump(TOp op, unsigned long long k, const QString &label, bool jumpWhen);
    void ApplyConst(TOp op, unsigned long long k); // A = A op k
    bool StoreRef(const TRef &r, const QString &reg, int width);
    TRef Ref(const TExpr &e) { return m_sym.RefOf(e); }
    bool IsVarIndex(const TExpr &e);
    static QString BaseName(const TExpr &e);

    // statements
    void Body(const TBody &body);
    void Statement(const TStmt &s);
    void DebugCall(const TStmt &s);
    void Assign(const TStmt &s);
    void If(const TStmt &s);
    void For(const TStmt &s);
    void Select(const TStmt &s);
    void BranchLike(const TStmt &s);
    void Lookup(const TStmt &s);
    void Lookdown(const TStmt &s);
    void Pin(const TStmt &s);
    void Clear();
    void EndLoop();
    void Swap(const TStmt &s);
    void Asm(const TStmt &s);
    QString Label(const QString &basic, const TPos &pos) { return LabelName(basic, pos); }
    void Layout(QStringList &out);

    const TProgram &m_program;
    const TDevice &m_dev;
    const TBuildSettings &m_settings;
    TDiagnostics &m_diag;
    TDefines m_defines;
    TSymbols m_sym;
    std::unique_ptr<TTargetCore> m_core;
    std::unique_ptr<TRuntime> m_rt;
    // Set in Run to 4 when the program uses LONG on a Core16 device, otherwise it stays 2.
    int m_full = 2;  // the program's arithmetic width
    // Changed only through TWidthScope, so every narrowing is undone when its scope ends.
    int m_width = 2; // the width being computed at (1 where only low bytes matter)
    // Computes at `w` bytes for a while.
    struct TWidthScope {
        // The destructor restores the saved width on every return path, including early error
        // returns, so nested scopes unwind in order.
        TWidthScope(TGen &g, int w) : m_g(g), m_saved(g.m_width) { g.m_width = w; }
        ~TWidthScope() { m_g.m_width = m_saved; }
        TGen &m_g;
        int m_saved;
    };
    bool LowClosed(const TExpr &e);
    bool IsByteLeaf(const TExpr &e);
    // Set in Run from the symbol pass's SystemBase; S and the byte helpers pass it for every
    // system register.
    int m_sysAddress = 0; // an address in the system block (for bank selection)
    // -1 means the selected bank is not known and the next SelectBank must emit a selection.
    int m_bank = -1;
    int m_sysBank = 0;         // the bank of the system registers
    // Set in Run for every core except Core16.
    bool m_labelBank0 = false; // labels start with the system registers' bank selected
    bool m_reachable = true;   // the code being emitted can be reached by falling through
    int m_labels = 0;
    // m_tempDepth counts the temporaries in use; m_tempMax is the peak, which Layout turns into
    // declarations of V?T0 up to V?T(m_tempMax - 1).
    int m_tempDepth = 0;
    int m_tempMax = 0;
    QStringList m_code, m_init, m_data;
    // Each loop and SELECT pushes its end label here and pops it after its body, so EXIT jumps to
    // the innermost one.
    std::vector<QString> m_exits; // EXIT targets, innermost last
    // Switched by ENABLE/DISABLE with no word or with DEBUG; monitor calls are emitted only while
    // it is set.
    bool m_debugEnabled = true;
    bool m_icd = false;
    // Set whenever a monitor call or DEBUG RESUME is emitted, so Layout declares DEBUG_ADDRESS if
    // the symbol pass has not.
    bool m_usesDebugAddress = false;
    // Holds the label as written until Run replaces it with its assembler name.
    QString m_monitor;
    // Raised by If for each one-line IF being generated, so the statements inside emit no monitor
    // call of their own.
    int m_inOneLineIf = 0; // a one-line IF is one statement for the debugger
    // Interrupt handling, built with the generator itself so it can emit code through it.
    TInterrupts m_int{*this};
};

// ---------------------------------------------------------------- labels

QString TGen::LabelName(const QString &basicLabel, const TPos &pos) {
    // Only a symbol of kind Label qualifies; any other symbol or an unknown name reports 301 and
    // yields an empty name, which the callers check before jumping.
    const TSymbol *s = m_sym.Find(basicLabel);
    if (!s || s->Kind != TSymbol::TKind::Label) {
        m_diag.Report(301, pos, {basicLabel});
        return QString();
    }
    return s->Asm;
}

QString TGen::TakeTemp() {
    // Example: with two temporaries live the next one is "V?T2" and the depth becomes 3; after its
    // release the same name is handed out again.
    const QString t = QStringLiteral("V?T%1").arg(m_tempDepth++);
    m_tempMax = std::max(m_tempMax, m_tempDepth);
    return t;
}

void TGen::LoadLiteral(const QString &reg, int width, long long value) {
    Bank0();
    for (int i = 0; i < width; ++i) {
        // A zero byte is cleared with clrf instead of movlw 0 and movwf. Example: 0x1200 at width
        // 2 gives clrf for byte 0, then movlw 0x12 and movwf for byte 1; -1 gives two 0xFF bytes.
        const int b = int((qulonglong(value) >> (8 * i)) & 0xFF);
        if (b == 0)
            S(QStringLiteral("clrf"), reg, i);
        else {
            Lit(QStringLiteral("movlw"), b);
            S(QStringLiteral("movwf"), reg, i);
        }
    }
}

// ---------------------------------------------------------------- places

TPlace TGen::PlaceOf(const TExpr &e) {
    TPlace p;
    // A variable index has no fixed byte, so the place reports the array's base, element size and
    // count and leaves the addressing to the caller.
    if (IsVarIndex(e)) {
        const TRef r = Ref(*e.Args[0]);
        if (!r.Valid)
            return p;
        p.Kind = TPlace::TKind::Indexed;
        p.Asm = r.Asm();
        p.Address = r.Address();
        p.Size = std::max(1, TypeBytes(r.Type));
        p.Count = r.Count;
        return p;
    }
    const TRef r = Ref(e);
    // Invalid places and BIT arrays return the default-constructed place unchanged.
    if (!r.Valid || r.BitArray) // a BIT array's elements are no bytes
        return p;
    p.Asm = r.Asm();
    p.Address = r.Address();
    if (r.Bit >= 0) {
        p.Kind = TPlace::TKind::Bit;
        p.Bit = r.Bit;
        return p;
    }
    p.Kind = TPlace::TKind::Byte;
    p.Size = std::max(1, TypeBytes(r.Type));
    // A scalar counts as one element.
    p.Count = r.IsArray ? r.Count : 1;
    return p;
}

// The variable an index or member expression starts from: "A" of A[2].1.
QString TGen::BaseName(const TExpr &e) {
    // Example: for A[2].1 the walk goes Member, Index, Name and returns "A"; a node without Args
    // stops the walk.
    const TExpr *x = &e;
    while ((x->Kind == TExprKind::Index || x->Kind == TExprKind::Member) && !x->Args.empty())
        x = x->Args[0].get();
    return x->Text;
}

bool TGen::IsVarIndex(const TExpr &e) {
    long long v = 0;
    // An index that folds to a constant is not a variable index: such an expression is left to Ref
    // to resolve as a fixed place.
    return e.Kind == TExprKind::Index && e.Args.size() == 2 && !ConstValue(*e.Args[1], v);
}

// ---------------------------------------------------------------- loading

bool TGen::IsLeaf(const TExpr &e) {
    long long v = 0;
    // A leaf can be loaded into B without disturbing A, which is why EvalPair asks this of its
    // right operand.
    if (ConstValue(e, v))
        return true;
    // Variable indexes are excluded because loading one evaluates its index into A, which would
    // destroy a left operand already computed there.
    if (e.Kind == TExprKind::Name || e.Kind == TExprKind::Member ||
        (e.Kind == TExprKind::Index && !IsVarIndex(e)))
        return Ref(e).Valid;
    return false;
}

bool TGen::LoadRef(const TRef &r, const QString &reg) {
    // The bank is selected before movlw 0, so only movlw 1 sits under the skip: W becomes 1 only
    // for a set bit, with no jump needed.
    if (r.Bit >= 0) {
        // W = the bit (0/1), read in the bit's own bank.
        SelectBank(r.Address());
        Lit(QStringLiteral("movlw"), 0);
        m_code << m_core->BitOp(QStringLiteral("btfsc"), r.Asm(), r.Address(),
                                QString::number(r.Bit));
        Lit(QStringLiteral("movlw"), 1);
        Bank0();
        S(QStringLiteral("movwf"), reg, 0);
        for (int i = 1; i < m_width; ++i)
            S(QStringLiteral("clrf"), reg, i);
        return true;
    }
    // Variable bytes beyond m_width are dropped and register bytes beyond the variable are
    // cleared: a BYTE loaded at width 2 gets a zero high byte, a WORD at width 1 only its low
    // byte.
    const int n = std::max(1, TypeBytes(r.Type));
    for (int i = 0; i < m_width; ++i) {
        if (i < n) {
            Movf(Plus(r.Asm(), i), r.Address() + i);
            // Each byte goes through W because the variable may sit in another bank; bank 0 is
            // selected again before writing the system register.
            Bank0();
            S(QStringLiteral("movwf"), reg, i);
        } else {
            Bank0();
            S(QStringLiteral("clrf"), reg, i);
        }
    }
    return true;
}

bool TGen::LoadLeaf(const TExpr &e, const QString &reg) {
    long long v = 0;
    // Constants become literals at the current width, so at width 1 only their low byte is loaded.
    if (ConstValue(e, v)) {
        LoadLiteral(reg, m_width, v);
        return true;
    }
    if (IsVarIndex(e))
        return LoadIndexed(e, reg);
    const TRef r = m_sym.RefOf(e);
    // The message depends on what the name turned out to be: a label used as a value (303), an
    // unknown name (200), another symbol with no place (208), an unresolvable member (206), a
    // constant index the symbol pass rejects on a valid array (205).
    if (!r.Valid) {
        if (e.Kind == TExprKind::Name) {
            const TSymbol *s = m_sym.Find(e.Text);
            if (s && s->Kind == TSymbol::TKind::Label)
                m_diag.Report(303, e.Pos, {e.Text});
            else if (!s)
                m_diag.Report(200, e.Pos, {e.Text});
            else
                m_diag.Report(208, e.Pos, {e.Text});
        } else if (e.Kind == TExprKind::Member) {
            m_diag.Report(206, e.Pos, {e.Text});
        } else if (e.Kind == TExprKind::Index && e.Args.size() == 2 && Ref(*e.Args[0]).Valid) {
            m_diag.Report(205, e.Pos, {BaseName(e)});
        } else {
            m_diag.Report(200, e.Pos, {e.Args.empty() ? e.Text : e.Args[0]->Text});
        }
        return false;
    }
    return LoadRef(r, reg);
}

// FSR at array[index]; the index is evaluated into A (destroyed).
bool TGen::PointAtElement(const TExpr &indexExpr, const TRef &array, int elemBytes) {
    // Inside a scope narrowed to width 1 the index would otherwise be computed in one byte; this
    // scope widens it again for the index only.
    TWidthScope full(*this, m_full); // the address needs the index's high byte
    if (!Eval(indexExpr))
        return false;
    Bank0();
    // One shift per doubling of the element size: for a 4-byte element k takes the values 1 and 2,
    // giving two shifts (index times 4); a WORD gets one, a BYTE none. C is cleared each time so a
    // zero enters bit 0.
    for (int k = 1; k < elemBytes; k <<= 1) {
        Status(QStringLiteral("bcf"), QStringLiteral("C"));
        S(m_core->Rlc(), A, 0, QStringLiteral("F"));
        S(m_core->Rlc(), A, 1, QStringLiteral("F"));
    }
    // The scaled 16-bit index in A is turned into an address by adding the array's base.
    PointAtA(array.Address());
    return true;
}

// FSR at base + A (A's low 16 bits, destroyed).
void TGen::PointAtA(int base) {
    // Example: base 0x1F0 and A = 0x0012: the low add gives 0x02 with a carry, the high byte 0x01
    // plus that carry is 0x02, so A becomes 0x0202.
    Bank0();
    Lit(QStringLiteral("movlw"), base & 0xFF);
    S(QStringLiteral("addwf"), A, 0, QStringLiteral("F"));
    // movlw leaves C alone, so the carry of the low-byte add is still there for the btfsc that
    // follows.
    Lit(QStringLiteral("movlw"), (base >> 8) & 0xFF);
    Status(QStringLiteral("btfsc"), QStringLiteral("C"));
    Lit(QStringLiteral("addlw"), 1);
    S(QStringLiteral("addwf"), A, 1, QStringLiteral("F"));
    // After this A holds the element address, not the index.
    m_code << m_core->LoadFsr(A, Plus(A, 1));
}

// A variable index into bits: F[i] of a BIT array (bit i from the array's first
// byte) or B.n[i] (bit n + i of B, counting on into the following bytes). True with
// the place's first byte in r and the first bit in bit0; false (no message) for any
// other variable index. A lone BIT variable with a variable index is an error.
bool TGen::BitIndexed(const TExpr &e, TRef &r, int &bit0) {
    r = Ref(*e.Args[0]);
    if (!r.Valid)
        return false;
    // A BIT array counts from bit 0 of its first byte.
    if (r.BitArray) {
        bit0 = 0;
        return true;
    }
    // Non-bit places return false, so the caller takes the element path for byte, word and long
    // arrays.
    if (r.Bit < 0)
        return false;
    // A plain BIT variable cannot be indexed: the error is reported and true is returned with r
    // invalid, so callers stop without a second message.
    if (e.Args[0]->Kind != TExprKind::Member) {
        m_diag.Report(320, e.Pos, {e.Args[0]->Text});
        r.Valid = false;
        return true;
    }
    // For B.n[i] the member's bit number is the offset added to the index.
    bit0 = r.Bit;
    return true;
}

// FSR at the byte holding bit bit0 + index counted from r's byte, and the bit's mask
// (1 << ((bit0 + index) & 7)) in the system register `mask`. A is destroyed.
bool TGen::PointAtBit(const TExpr &indexExpr, const TRef &r, int bit0, const QString &mask) {
    TWidthScope full(*this, m_full);
    if (!Eval(indexExpr))
        return false;
    Bank0();
    // The start bit is added with its carry into A's high byte. Example: B.5[4] gives A = 9, which
    // is bit 1 of the byte after B's.
    if (bit0 > 0) {
        Lit(QStringLiteral("movlw"), bit0);
        S(QStringLiteral("addwf"), A, 0, QStringLiteral("F"));
        Status(QStringLiteral("btfsc"), QStringLiteral("C"));
        S(QStringLiteral("incf"), A, 1, QStringLiteral("F"));
    }
    // mask = 1 << (A & 7) without a loop: 1 or 4 by bit 1, doubled by bit 0,
    // moved to the high nibble by bit 2.
    Lit(QStringLiteral("movlw"), 1);
    SBit(QStringLiteral("btfsc"), A, 0, 1);
    Lit(QStringLiteral("movlw"), 4);
    S(QStringLiteral("movwf"), mask, 0);
    // Example: A & 7 = 6: W = 4 by bit 1, mask = 4, bit 0 is clear so no doubling, bit 2 swaps the
    // nibbles and mask becomes 0x40.
    SBit(QStringLiteral("btfsc"), A, 0, 0);
    S(QStringLiteral("addwf"), mask, 0, QStringLiteral("F"));
    SBit(QStringLiteral("btfsc"), A, 0, 2);
    S(QStringLiteral("swapf"), mask, 0, QStringLiteral("F"));
    // Shifting the high byte first lets its bit 0 move through C into the low byte; C is cleared
    // before each pass so zeros come in at the top.
    for (int k = 0; k < 3; ++k) { // the byte: A >> 3
        Status(QStringLiteral("bcf"), QStringLiteral("C"));
        S(m_core->Rrc(), A, 1, QStringLiteral("F"));
        S(m_core->Rrc(), A, 0, QStringLiteral("F"));
    }
    // The byte offset is added to the address of r's first byte.
    PointAtA(r.Address());
    return true;
}

bool TGen::LoadIndexed(const TExpr &e, const QString &reg) {
    // The base is checked first, so both the bit path and the element path report a bad array with
    // its name (200).
    const TRef r = Ref(*e.Args[0]);
    if (!r.Valid) {
        m_diag.Report(200, e.Pos, {e.Args[0]->Text});
        return false;
    }
    TRef bits;
    int bit0 = 0;
    if (BitIndexed(e, bits, bit0)) {
        if (!bits.Valid)
            return false;
        // The mask needs its own temporary because PointAtBit uses A for the address.
        const QString mask = TakeTemp();
        const bool ok = PointAtBit(*e.Args[1], bits, bit0, mask);
        if (ok) {
            // W = INDF & mask is 0 (Z set) or not; then 1 for a set bit.
            Bank0();
            S(QStringLiteral("movf"), mask, 0, QStringLiteral("W"));
            m_code << m_core->Op(QStringLiteral("andwf"), m_core->Indf(), 0, QStringLiteral("W"));
            // When INDF & mask is zero Z is set and movlw 1 is skipped, leaving W at 0; otherwise
            // W becomes 1.
            Status(QStringLiteral("btfss"), QStringLiteral("Z"));
            Lit(QStringLiteral("movlw"), 1);
            S(QStringLiteral("movwf"), reg, 0);
            for (int i = 1; i < m_width; ++i)
                S(QStringLiteral("clrf"), reg, i);
        }
        // Released on failure too, so the temporary depth stays balanced.
        ReleaseTemp();
        return ok;
    }
    const int n = std::max(1, TypeBytes(r.Type));
    if (!PointAtElement(*e.Args[1], r, n))
        return false;
    Bank0();
    for (int i = 0; i < m_width; ++i) {
        if (i < n) {
            // Later bytes of the element are reached by incrementing the FSR's low byte between
            // reads.
            if (i > 0)
                m_code << m_core->Op(QStringLiteral("incf"), m_core->FsrLow(), 4,
                                     QStringLiteral("F"));
            m_code << m_core->Op(QStringLiteral("movf"), m_core->Indf(), 0, QStringLiteral("W"));
            S(QStringLiteral("movwf"), reg, i);
        } else
            S(QStringLiteral("clrf"), reg, i);
    }
    return true;
}

// ---------------------------------------------------------------- arithmetic

void TGen::AddAB() {
    Bank0();
    for (int i = 0; i < m_width; ++i) {
        S(QStringLiteral("movf"), B, i, QStringLiteral("W"));
        // Without addwfc the carry is taken in by hand: under btfsc C, incfsz forms B[i] + 1 in W,
        // and when that wraps to 0 the add is skipped, leaving A[i] unchanged and C still set for
        // the next byte, as adding 0x100 would.
        if (i == 0)
            S(QStringLiteral("addwf"), A, i, QStringLiteral("F"));
        else if (m_core->HasCarryOps())
            S(QStringLiteral("addwfc"), A, i, QStringLiteral("F"));
        else {
            Status(QStringLiteral("btfsc"), QStringLiteral("C"));
            S(QStringLiteral("incfsz"), B, i, QStringLiteral("W"));
            S(QStringLiteral("addwf"), A, i, QStringLiteral("F"));
        }
    }
}

void TGen::SubAB(const QString &dst, const QString &src) {
    Bank0();
    // The same chain with the borrow as C clear. Example: 0x0100 - 0x0001: byte 0 gives 0xFF with
    // a borrow, byte 1 then subtracts 0x00 + 1, so dst becomes 0x00FF.
    for (int i = 0; i < m_width; ++i) {
        S(QStringLiteral("movf"), src, i, QStringLiteral("W"));
        if (i == 0)
            S(QStringLiteral("subwf"), dst, i, QStringLiteral("F"));
        else if (m_core->HasCarryOps())
            S(QStringLiteral("subwfb"), dst, i, QStringLiteral("F"));
        else {
            Status(QStringLiteral("btfss"), QStringLiteral("C"));
            S(QStringLiteral("incfsz"), src, i, QStringLiteral("W"));
            S(QStringLiteral("subwf"), dst, i, QStringLiteral("F"));
        }
    }
}

// C = (x >= y), unsigned, neither register changed.
void TGen::CompareC(const QString &x, const QString &y) {
    // Results go to W, so neither register changes and only the final C survives. Example: x =
    // 0x0100, y = 0x00FF: byte 0 borrows, byte 1 gives 1 - 1 = 0 with C set, so x >= y.
    Bank0();
    for (int i = 0; i < m_width; ++i) {
        S(QStringLiteral("movf"), y, i, QStringLiteral("W"));
        if (i == 0)
            S(QStringLiteral("subwf"), x, i, QStringLiteral("W"));
        else if (m_core->HasCarryOps())
            S(QStringLiteral("subwfb"), x, i, QStringLiteral("W"));
        else {
            Status(QStringLiteral("btfss"), QStringLiteral("C"));
            S(QStringLiteral("incfsz"), y, i, QStringLiteral("W"));
            S(QStringLiteral("subwf"), x, i, QStringLiteral("W"));
        }
    }
}

void TGen::EqualZ() {
    Bank0();
    // XOR leaves zero bytes in A exactly where A and B agree, so TestZeroA's Z means equal.
    for (int i = 0; i < m_width; ++i) {
        S(QStringLiteral("movf"), B, i, QStringLiteral("W"));
        S(QStringLiteral("xorwf"), A, i, QStringLiteral("F"));
    }
    TestZeroA();
}

void TGen::TestZeroA() {
    Bank0();
    // Z comes from the last movf or iorwf, so it is set only when every byte of A is zero; W is
    // left holding the OR of the bytes.
    S(QStringLiteral("movf"), A, 0, QStringLiteral("W"));
    for (int i = 1; i < m_width; ++i)
        S(QStringLiteral("iorwf"), A, i, QStringLiteral("W"));
}

// A one-byte count for the runtime that saturates instead of wrapping. Example: 0x0104 has a
// non-zero high byte, so W = 0xFF; 0x0007 gives W = 7.
void TGen::WFromCount(const QString &reg) {
    Bank0();
    if (m_width == 1) {
        S(QStringLiteral("movf"), reg, 0, QStringLiteral("W"));
        return;
    }
    S(QStringLiteral("movf"), reg, 1, QStringLiteral("W"));
    for (int i = 2; i < m_width; ++i)
        S(QStringLiteral("iorwf"), reg, i, QStringLiteral("W"));
    // movlw leaves Z alone, so the second test still sees the result of the high bytes.
    Status(QStringLiteral("btfss"), QStringLiteral("Z"));
    Lit(QStringLiteral("movlw"), 0xFF);
    Status(QStringLiteral("btfsc"), QStringLiteral("Z"));
    S(QStringLiteral("movf"), reg, 0, QStringLiteral("W"));
}

bool TGen::ApplyBinary(TOp op, const TPos &pos) {
    // Set for 4-byte arithmetic, which selects the 32-bit runtime routines.
    const bool l = m_width == 4;
    // Applies the operation byte by byte with no carry between bytes; the NOT forms put B's
    // complement in W first, so A &/ B is A & ~B and B is unchanged.
    auto byteOp = [&](const char *mn, bool complement) {
        Bank0();
        for (int i = 0; i < m_width; ++i) {
            S(complement ? QStringLiteral("comf") : QStringLiteral("movf"), B, i,
              QStringLiteral("W"));
            S(QLatin1String(mn), A, i, QStringLiteral("F"));
        }
    };
    switch (op) {
    case TOp::Add:
        AddAB();
        return true;
    case TOp::Sub:
        SubAB(A, B);
        return true;
    case TOp::BitAnd:
        byteOp("andwf", false);
        return true;
    case TOp::BitOr:
        byteOp("iorwf", false);
        return true;
    case TOp::BitXor:
        byteOp("xorwf", false);
        return true;
    case TOp::BitAndNot:
        byteOp("andwf", true);
        return true;
    case TOp::BitOrNot:
        byteOp("iorwf", true);
        return true;
    case TOp::BitXorNot:
        byteOp("xorwf", true);
        return true;
    case TOp::Min:
    case TOp::Max:
        // C = A >= B; MIN takes B when set, MAX when clear. movf and btg leave C alone.
        if (SignedWidth()) {
            Bank0();
            FlipSign(A);
            FlipSign(B);
        }
        CompareC(A, B);
        // Example: MIN with A = 5 and B = 3: C is set, every movwf runs and A becomes 3.
        for (int i = 0; i < m_width; ++i) {
            S(QStringLiteral("movf"), B, i, QStringLiteral("W"));
            Status(op == TOp::Min ? QStringLiteral("btfsc") : QStringLiteral("btfss"),
                   QStringLiteral("C"));
            S(QStringLiteral("movwf"), A, i);
        }
        if (SignedWidth())
            FlipSign(A);
        return true;
    case TOp::Mul:
        CallRuntime(l ? TRt::Mul32 : TRt::Mul);
        return true;
    case TOp::MulHigh:
    case TOp::MulMid:
        if (l) {
            // The signed 64-bit product: ** its high 32 bits (V?R12..15), */ its
            // middle ones (bits 16 to 47).
            CallRuntime(TRt::Mul32);
            if (op == TOp::MulHigh) {
                Copy(QStringLiteral("V?R12"), A, 4);
                return true;
            }
            Bank0();
            // Moves A's bytes 2 and 3 and V?R12's bytes 0 and 1 into A, in an order that reads
            // each byte of A before overwriting it.
            for (int i = 0; i < 4; ++i) {
                S(QStringLiteral("movf"), i < 2 ? A : QStringLiteral("V?R12"), (i + 2) % 4,
                  QStringLiteral("W"));
                S(QStringLiteral("movwf"), A, i);
            }
            return true;
        }
        CallRuntime(TRt::Mul);
        Copy(op == TOp::MulHigh ? QStringLiteral("V?R10") : QStringLiteral("V?R9"), A, 2);
        return true;
    case TOp::Div:
        CallRuntime(l ? TRt::DivS : TRt::Div);
        return true;
    case TOp::Mod:
        CallRuntime(l ? TRt::DivS : TRt::Div);
        // MOD calls the same routine as / and then takes its result from V?R8 instead of A.
        Copy(QStringLiteral("V?R8"), A, m_width);
        return true;
    case TOp::Shl:
    case TOp::Shr:
        // The shift count goes into W, saturated by WFromCount, before the runtime call.
        WFromCount(B);
        if (op == TOp::Shl)
            CallRuntime(l ? TRt::Shl32 : TRt::Shl);
        else
            CallRuntime(l ? TRt::Shr32 : TRt::Shr);
        return true;
    case TOp::Dig:
    case TOp::Rev:
        WFromCount(B);
        CallRuntime(op == TOp::Dig ? TRt::Dig : TRt::Rev);
        return true;
    default:
        break;
    }
    // Comparisons and logical operators reach here only from a value context, which 302 reports;
    // anything else is unsupported.
    if (IsComparison(op) || op == TOp::And || op == TOp::Or || op == TOp::Xor)
        m_diag.Report(302, pos);
    else
        Unsupported(pos, QStringLiteral("This operator"));
    return false;
}

bool TGen::ApplyUnary(TOp op, const TPos &pos) {
    // Every case works on A in place at m_width.
    Bank0();
    switch (op) {
    case TOp::BitNot:
        for (int i = 0; i < m_width; ++i)
            S(QStringLiteral("comf"), A, i, QStringLiteral("F"));
        return true;
    case TOp::Neg:
    case TOp::Abs: {
        QString skip;
        // ABS skips the negation when the top bit of A is clear; the page is selected before the
        // test as in SkipGoto.
        if (op == TOp::Abs) {
            skip = NewLabel();
            m_code << m_core->PageSel(skip);
            SBit(QStringLiteral("btfss"), A, m_width - 1, 7);
            m_code << QStringLiteral("\tgoto %1").arg(skip);
        }
        // Two's complement: invert every byte, then add 1 upward; incf sets Z only when a byte
        // wraps to 0, which is when the next byte needs its increment. Example: 0x0100 becomes
        // 0xFEFF, then 0xFF00.
        for (int i = 0; i < m_width; ++i)
            S(QStringLiteral("comf"), A, i, QStringLiteral("F"));
        S(QStringLiteral("incf"), A, 0, QStringLiteral("F"));
        for (int i = 1; i < m_width; ++i) {
            Status(QStringLiteral("btfsc"), QStringLiteral("Z"));
            S(QStringLiteral("incf"), A, i, QStringLiteral("F"));
        }
        if (!skip.isEmpty()) {
            EmitLabel(skip);
        }
        return true;
    }
    case TOp::Sqr:
    case TOp::Ncd:
    case TOp::Dcd:
        // Only DCD passes a count in W, saturated by WFromCount.
        if (op == TOp::Dcd)
            WFromCount(A);
        CallRuntime(op == TOp::Sqr ? TRt::Sqr : op == TOp::Ncd ? TRt::Ncd : TRt::Dcd);
        return true;
    case TOp::Div32:
        // DIV32 is rejected (330) in a 4-byte program; otherwise A's two bytes are copied to B
        // before the runtime call.
        if (m_width == 4) {
            m_diag.Report(330, pos);
            return false;
        }
        Copy(A, B, 2);
        CallRuntime(TRt::Div32);
        return true;
    default:
        m_diag.Report(302, pos);
        return false;
    }
}

// A = A op k with k as instruction literals, so no load of B is needed.
void TGen::ApplyConst(TOp op, unsigned long long k) {
    const unsigned long long mask = m_width == 4   ? 0xFFFFFFFFull
                                    : m_width == 2 ? 0xFFFFull
                                                   : 0xFFull;
    // Subtraction is an addition of the two's complement. Example: at width 2, A - 1 becomes A +
    // 0xFFFF.
    if (op == TOp::Sub) {
        op = TOp::Add;
        k = (0 - k) & mask;
    }
    k &= mask;
    Bank0();
    for (int i = 0; i < m_width; ++i) {
        const int b = int((k >> (8 * i)) & 0xFF);
        switch (op) {
        case TOp::Add:
            if (i == 0) {
                Lit(QStringLiteral("movlw"), b);
                S(QStringLiteral("addwf"), A, i, QStringLiteral("F"));
            } else if (m_core->HasCarryOps()) {
                Lit(QStringLiteral("movlw"), b);
                S(QStringLiteral("addwfc"), A, i, QStringLiteral("F"));
            } else {
                // W = byte + carry; a carry out of this byte is lost, which only the
                // top byte may do (14-bit cores compute in 16 bits).
                Lit(QStringLiteral("movlw"), b);
                // Example: k = 0x00FF at width 2: byte 0 adds 0xFF; byte 1 adds 0, or 1 after a
                // carry.
                Status(QStringLiteral("btfsc"), QStringLiteral("C"));
                Lit(QStringLiteral("movlw"), (b + 1) & 0xFF);
                S(QStringLiteral("addwf"), A, i, QStringLiteral("F"));
            }
            break;
        case TOp::BitAnd:
            // AND with 0 clears the byte and AND with 0xFF leaves it, which needs no instruction.
            if (b == 0)
                S(QStringLiteral("clrf"), A, i);
            else if (b != 0xFF) {
                Lit(QStringLiteral("movlw"), b);
                S(QStringLiteral("andwf"), A, i, QStringLiteral("F"));
            }
            break;
        case TOp::BitOr:
        case TOp::BitXor:
            // OR or XOR with 0 changes nothing and emits nothing.
            if (b != 0) {
                Lit(QStringLiteral("movlw"), b);
                S(op == TOp::BitOr ? QStringLiteral("iorwf") : QStringLiteral("xorwf"), A, i,
                  QStringLiteral("F"));
            }
            break;
        // Eval calls this only for Add, Sub, BitAnd, BitOr and BitXor, so other operators emit
        // nothing.
        default:
            break;
        }
    }
}

// Jumps to `label` when (A op k) is `jumpWhen`; A may be changed.
void TGen::CompareConstJump(TOp op, unsigned long long k, const QString &label, bool jumpWhen) {
    const unsigned long long mask = m_width == 4   ? 0xFFFFFFFFull
                                    : m_width == 2 ? 0xFFFFull
                                                   : 0xFFull;
    // Example: at width 2, k = -1 becomes 0xFFFF.
    k &= mask;
    Bank0();
    // XOR with each non-zero byte of k makes A zero exactly on a match; zero bytes of k need no
    // XOR.
    if (op == TOp::Eq || op == TOp::Ne) {
        for (int i = 0; i < m_width; ++i) {
            const int b = int((k >> (8 * i)) & 0xFF);
            if (b != 0) {
                Lit(QStringLiteral("movlw"), b);
                S(QStringLiteral("xorwf"), A, i, QStringLiteral("F"));
            }
        }
        TestZeroA();
        const bool wantZ = (op == TOp::Eq) == jumpWhen;
        SkipGoto(wantZ ? QStringLiteral("btfsc") : QStringLiteral("btfss"), QStringLiteral("Z"),
                 label);
        return;
    }
    if (SignedWidth()) {
        FlipSign(A);
        k ^= 0x80000000ull;
    }
    // Everything as A >= c: A > k is A >= k + 1, A <= k is not A >= k + 1.
    const bool ge = op == TOp::Ge || op == TOp::Gt;
    unsigned long long c = k;
    // Example: A > 9 becomes A >= 10, and A <= 9 becomes not A >= 10.
    if (op == TOp::Gt || op == TOp::Le) {
        if (k == mask) { // A > max never holds, A <= max always does
            if ((op == TOp::Le) == jumpWhen)
                Goto(label);
            return;
        }
        c = k + 1;
    }
    // Also reached for a signed test against the smallest LONG, 0x80000000, which the sign flip
    // turns into 0; for < the jump then never happens.
    if (c == 0) { // A >= 0 always holds
        if (ge == jumpWhen)
            Goto(label);
        return;
    }
    bool literal = true;
    // Without carry ops the chain adds 1 to a byte's literal for the borrow, so a byte of 0xFF
    // would overflow the literal; such constants are loaded into B and compared by CompareC
    // instead. Byte 0 takes no borrow, so the check starts at byte 1.
    for (int i = 1; i < m_width && !m_core->HasCarryOps(); ++i)
        if (((c >> (8 * i)) & 0xFF) == 0xFF)
            literal = false;
    if (!literal) {
        LoadLiteral(B, m_width, (long long)c);
        CompareC(A, B);
    } else {
        for (int i = 0; i < m_width; ++i) {
            const int b = int((c >> (8 * i)) & 0xFF);
            Lit(QStringLiteral("movlw"), b);
            if (i == 0)
                S(QStringLiteral("subwf"), A, i, QStringLiteral("W"));
            else if (m_core->HasCarryOps())
                S(QStringLiteral("subwfb"), A, i, QStringLiteral("W"));
            else {
                Status(QStringLiteral("btfss"), QStringLiteral("C"));
                Lit(QStringLiteral("movlw"), b + 1);
                S(QStringLiteral("subwf"), A, i, QStringLiteral("W"));
            }
        }
    }
    // Example: A < 10 with jumpWhen true: ge is false, so btfss C skips the goto whenever A >= 10.
    const bool wantC = ge == jumpWhen; // C = A >= c
    SkipGoto(wantC ? QStringLiteral("btfsc") : QStringLiteral("btfss"), QStringLiteral("C"), label);
}

bool TGen::EvalPair(const TExpr &l, const TExpr &r) {
    // A leaf on the right goes straight into B after the left side is in A. Otherwise the right
    // side is computed first and parked in a temporary. Example: X + (Y * 2) computes Y * 2, saves
    // it, loads X, then copies the saved value into B.
    if (IsLeaf(r)) {
        if (!Eval(l))
            return false;
        return LoadLeaf(r, B);
    }
    if (!Eval(r))
        return false;
    const QString t = TakeTemp();
    Copy(A, t, m_width);
    const bool ok = Eval(l);
    if (ok)
        Copy(t, B, m_width);
    // Released on the failure path too, keeping the temporary stack balanced.
    ReleaseTemp();
    return ok;
}

bool TGen::Eval(const TExpr &e) {
    long long v = 0;
    // Whole subtrees that the symbol pass can fold become one literal load.
    if (ConstValue(e, v)) {
        LoadLiteral(A, m_width, v);
        return true;
    }
    switch (e.Kind) {
    case TExprKind::Name:
    case TExprKind::Member:
    case TExprKind::Index:
        return LoadLeaf(e, A);
    case TExprKind::Unary:
        if (e.Args.empty())
            return false;
        // The parser gives Not only to conditions; a logical NOT reaching a value context is
        // reported as 302.
        if (e.Op == TOp::Not) {
            m_diag.Report(302, e.Pos);
            return false;
        }
        if (!Eval(*e.Args[0]))
            return false;
        return ApplyUnary(e.Op, e.Pos);
    case TExprKind::Binary:
        if (e.Args.size() < 2)
            return false;
        if (IsComparison(e.Op) || e.Op == TOp::And || e.Op == TOp::Or || e.Op == TOp::Xor) {
            m_diag.Report(302, e.Pos);
            return false;
        }
        // A constant right operand of these five operators takes the literal path. Example: X + 1
        // loads X and adds the literal 1 without using B.
        if (e.Op == TOp::Add || e.Op == TOp::Sub || e.Op == TOp::BitAnd || e.Op == TOp::BitOr ||
            e.Op == TOp::BitXor) {
            long long k = 0;
            if (ConstValue(*e.Args[1], k)) {
                if (!Eval(*e.Args[0]))
                    return false;
                ApplyConst(e.Op, (unsigned long long)k);
                return true;
            }
        }
        if (!EvalPair(*e.Args[0], *e.Args[1]))
            return false;
        return ApplyBinary(e.Op, e.Pos);
    case TExprKind::String:
        // A one-character string stands for its character code, kept to a byte.
        if (e.Text.size() == 1) {
            LoadLiteral(A, m_width, e.Text[0].unicode() & 0xFF);
            return true;
        }
        // Longer strings have no value here and report 304.
        m_diag.Report(304, e.Pos);
        return false;
    default:
        return false;
    }
}

// True when the low byte of the value depends only on the low bytes of its
// operands, so that a byte result can be computed in 8 bits.
bool TGen::LowClosed(const TExpr &e) {
    long long v = 0;
    if (ConstValue(e, v))
        return true;
    switch (e.Kind) {
    case TExprKind::Name:
    case TExprKind::Member:
        return Ref(e).Valid;
    case TExprKind::Index:
        // A variable index counts because its element's low byte is loaded like any other byte.
        return IsVarIndex(e) || Ref(e).Valid;
    case TExprKind::Unary:
        // The low byte of -x or ~x depends only on x's low byte; operators such as shifts and
        // division do not qualify, since the low byte of x >> 8 comes from x's high byte.
        return (e.Op == TOp::Neg || e.Op == TOp::BitNot) && !e.Args.empty() &&
               LowClosed(*e.Args[0]);
    case TExprKind::Binary:
        switch (e.Op) {
        case TOp::Add:
        case TOp::Sub:
        case TOp::BitAnd:
        case TOp::BitOr:
        case TOp::BitXor:
        case TOp::BitAndNot:
        case TOp::BitOrNot:
        case TOp::BitXorNot:
            return e.Args.size() == 2 && LowClosed(*e.Args[0]) && LowClosed(*e.Args[1]);
        default:
            return false;
        }
    default:
        return false;
    }
}

// A value that always fits a byte: a BYTE or BIT place, or a constant below 256.
bool TGen::IsByteLeaf(const TExpr &e) {
    long long v = 0;
    // Negative constants do not count as byte values.
    if (ConstValue(e, v))
        return v >= 0 && v < 256;
    if (IsVarIndex(e)) {
        const TRef r = Ref(*e.Args[0]);
        // Only BYTE arrays qualify with a variable index; their elements always fit a byte.
        return r.Valid && r.Type == TVarType::Byte;
    }
    if (e.Kind != TExprKind::Name && e.Kind != TExprKind::Member && e.Kind != TExprKind::Index)
        return false;
    const TRef r = Ref(e);
    return r.Valid && (r.Bit >= 0 || r.Type == TVarType::Byte);
}

bool TGen::EvalTo(const TExpr &e, const QString &reg, int width) {
    // A low-closed value for a one-byte destination is computed wholly at width 1, which drops
    // every high-byte instruction.
    if (width == 1 && LowClosed(e)) {
        TWidthScope narrow(*this, 1);
        if (!Eval(e))
            return false;
        if (reg != A)
            Copy(A, reg, 1);
        return true;
    }
    if (!Eval(e))
        return false;
    Bank0();
    // Otherwise the value is computed at m_width, at most width bytes are copied, and destination
    // bytes beyond m_width are cleared.
    if (reg != A)
        Copy(A, reg, std::min(width, m_width));
    for (int i = m_width; i < width; ++i)
        S(QStringLiteral("clrf"), reg, i);
    return true;
}

// ---------------------------------------------------------------- storing

bool TGen::StoreRef(const TRef &r, const QString &reg, int width) {
    // Only bit 0 of the value is stored. Example: 2 clears the bit, 3 sets it.
    if (r.Bit >= 0) {
        Bank0();
        S(m_core->Rrc(), reg, 0, QStringLiteral("W")); // C = bit 0
        SelectBank(r.Address());
        const QString bit = QString::number(r.Bit);
        m_code << m_core->BitOp(QStringLiteral("bcf"), r.Asm(), r.Address(), bit);
        Status(QStringLiteral("btfsc"), QStringLiteral("C"));
        m_code << m_core->BitOp(QStringLiteral("bsf"), r.Asm(), r.Address(), bit);
        return true;
    }
    // Target bytes beyond width are cleared. Example: StoreW passes width 1, so a WORD target gets
    // a zero high byte.
    const int n = std::max(1, TypeBytes(r.Type));
    for (int i = 0; i < n; ++i) {
        if (i < width) {
            Bank0();
            S(QStringLiteral("movf"), reg, i, QStringLiteral("W"));
            Movwf(Plus(r.Asm(), i), r.Address() + i);
        } else
            Clrf(Plus(r.Asm(), i), r.Address() + i);
    }
    return true;
}

bool TGen::Store(const TExpr &target, const QString &reg, int width) {
    if (IsVarIndex(target)) {
        const TRef r = Ref(*target.Args[0]);
        if (!r.Valid) {
            m_diag.Report(200, target.Pos, {target.Args[0]->Text});
            return false;
        }
        TRef bits;
        int bit0 = 0;
        if (BitIndexed(target, bits, bit0)) {
            if (!bits.Valid)
                return false;
            // The value's low byte goes to a temporary first because PointAtBit evaluates the
            // index into A, and reg may be A.
            const QString value = TakeTemp();
            Copy(reg, value, 1);
            const QString mask = TakeTemp();
            const bool ok = PointAtBit(*target.Args[1], bits, bit0, mask);
            if (ok) {
                // Sets or clears only the one bit, each on its own path, so that a
                // port bit that keeps its level never changes on the way.
                Bank0();
                S(QStringLiteral("movf"), mask, 0, QStringLiteral("W"));
                SBit(QStringLiteral("btfsc"), value, 0, 0);
                m_code << m_core->Op(QStringLiteral("iorwf"), m_core->Indf(), 0,
                                     QStringLiteral("F"));
                // comf writes ~mask to W and leaves the mask itself unchanged.
                S(QStringLiteral("comf"), mask, 0, QStringLiteral("W"));
                SBit(QStringLiteral("btfss"), value, 0, 0);
                m_code << m_core->Op(QStringLiteral("andwf"), m_core->Indf(), 0,
                                     QStringLiteral("F"));
            }
            // Both temporaries are released, in reverse order of taking.
            ReleaseTemp();
            ReleaseTemp();
            return ok;
        }
        const int n = std::max(1, TypeBytes(r.Type));
        // The value is parked for the same reason as in the bit path; only min(width, m_width) of
        // its bytes are meaningful.
        const QString t = TakeTemp();
        Copy(reg, t, std::min(width, m_width));
        const int have = std::min(width, m_width);
        bool ok = PointAtElement(*target.Args[1], r, n);
        if (ok) {
            Bank0();
            for (int i = 0; i < n; ++i) {
                if (i > 0)
                    m_code << m_core->Op(QStringLiteral("incf"), m_core->FsrLow(), 4,
                                         QStringLiteral("F"));
                if (i < have) {
                    S(QStringLiteral("movf"), t, i, QStringLiteral("W"));
                    m_code << m_core->Op(QStringLiteral("movwf"), m_core->Indf(), 0, QString());
                } else
                    m_code << m_core->Op(QStringLiteral("clrf"), m_core->Indf(), 0, QString());
            }
        }
        ReleaseTemp();
        return ok;
    }
    const TRef r = Ref(target);
    if (!r.Valid && target.Kind == TExprKind::Index && target.Args.size() == 2 &&
        Ref(*target.Args[0]).Valid) {
        m_diag.Report(205, target.Pos, {BaseName(target)});
        return false;
    }
    if (!r.Valid) {
        const TSymbol *s = target.Kind == TExprKind::Name ? m_sym.Find(target.Text) : nullptr;
        // A constant or label as target gives 305, an unknown plain name 200, and any other
        // unresolvable target 305.
        if (s && (s->Kind == TSymbol::TKind::Const || s->Kind == TSymbol::TKind::Label))
            m_diag.Report(305, target.Pos, {target.Text});
        else if (!s && target.Kind == TExprKind::Name)
            m_diag.Report(200, target.Pos, {target.Text});
        else
            m_diag.Report(305, target.Pos, {target.Text});
        return false;
    }
    return StoreRef(r, reg, width);
}

// W is saved to a temporary because Store reads from a system register; it is stored as one byte.
bool TGen::StoreW(const TExpr &target) {
    Bank0();
    const QString t = TakeTemp();
    S(QStringLiteral("movwf"), t, 0);
    const bool ok = Store(target, t, 1);
    ReleaseTemp();
    return ok;
}

// ---------------------------------------------------------------- conditions

// Jumps to `label` when A op B is `jumpWhen`; A and B may be changed.
bool TGen::CompareJump(TOp op, const QString &label, bool jumpWhen, bool unsignedOnly) {
    // Equality does not depend on sign, so only the order tests flip both sign bits; unsignedOnly
    // keeps the FOR loop's distance test unsigned.
    if (SignedWidth() && !unsignedOnly && op != TOp::Eq && op != TOp::Ne) {
        Bank0();
        FlipSign(A);
        FlipSign(B);
    }
    switch (op) {
    case TOp::Eq:
    case TOp::Ne: {
        EqualZ(); // Z = equal
        const bool wantZ = (op == TOp::Eq) == jumpWhen;
        SkipGoto(wantZ ? QStringLiteral("btfsc") : QStringLiteral("btfss"), QStringLiteral("Z"),
                 label);
        return true;
    }
    case TOp::Ge:
    case TOp::Lt: {
        CompareC(A, B); // C = A >= B
        const bool wantC = (op == TOp::Ge) == jumpWhen;
        SkipGoto(wantC ? QStringLiteral("btfsc") : QStringLiteral("btfss"), QStringLiteral("C"),
                 label);
        return true;
    }
    case TOp::Le:
    case TOp::Gt: {
        // With the operands swapped, A > B is the case where B >= A fails, so Le jumps on C set
        // and Gt on C clear.
        CompareC(B, A); // C = B >= A = A <= B
        const bool wantC = (op == TOp::Le) == jumpWhen;
        SkipGoto(wantC ? QStringLiteral("btfsc") : QStringLiteral("btfss"), QStringLiteral("C"),
                 label);
        return true;
    }
    // Any other operator emits nothing and returns false.
    default:
        return false;
    }
}

bool TGen::CondJump(const TExpr &c, const QString &label, bool jumpWhen) {
    // NOT becomes an inverted jump sense instead of a value. Example: jumping when NOT (X = 1) is
    // false is jumping when X = 1 is true.
    if (c.Kind == TExprKind::Unary && c.Op == TOp::Not && !c.Args.empty())
        return CondJump(*c.Args[0], label, !jumpWhen);
    if (c.Kind == TExprKind::Binary && c.Args.size() == 2) {
        if (c.Op == TOp::And || c.Op == TOp::Or) {
            // Short-circuit: AND jumps on the first false when jumping on false.
            const bool isAnd = c.Op == TOp::And;
            if (isAnd != jumpWhen) {
                // AND, jump when false / OR, jump when true: either operand decides.
                return CondJump(*c.Args[0], label, jumpWhen) &&
                       CondJump(*c.Args[1], label, jumpWhen);
            }
            // AND jumping when true needs both sides: a false left side jumps past the right test
            // to skip; OR jumping when false is the same with a true left side.
            const QString skip = NewLabel();
            const bool ok =
                CondJump(*c.Args[0], skip, !jumpWhen) && CondJump(*c.Args[1], label, jumpWhen);
            EmitLabel(skip);
            return ok;
        }
        if (c.Op == TOp::Xor) {
            // Each side as 0/1, then compare them.
            const QString t = TakeTemp();
            // reg is cleared, then incremented past a jump taken when x is false, giving 0 or 1.
            auto truth = [&](const TExpr &x, const QString &reg) {
                const QString no = NewLabel();
                Bank0();
                S(QStringLiteral("clrf"), reg, 0);
                if (!CondJump(x, no, false))
                    return false;
                Bank0();
                S(QStringLiteral("incf"), reg, 0, QStringLiteral("F"));
                EmitLabel(no);
                return true;
            };
            bool ok = truth(*c.Args[0], t) && truth(*c.Args[1], A);
            if (ok) {
                Bank0();
                // The two truths are XORed into W, which sets Z when they agree.
                S(QStringLiteral("movf"), t, 0, QStringLiteral("W"));
                S(QStringLiteral("xorwf"), A, 0, QStringLiteral("W"));
                // Z set: the same truth, XOR false.
                SkipGoto(jumpWhen ? QStringLiteral("btfss") : QStringLiteral("btfsc"),
                         QStringLiteral("Z"), label);
            }
            ReleaseTemp();
            return ok;
        }
        if (IsComparison(c.Op)) {
            // Two byte-sized operands are compared in one byte. Example: IF ByteVar < 200 needs no
            // high-byte instructions.
            TWidthScope narrow(*this,
                               IsByteLeaf(*c.Args[0]) && IsByteLeaf(*c.Args[1]) ? 1 : m_width);
            long long k = 0;
            // A constant on the right uses the literal compare and never loads B; a constant on
            // the left goes through EvalPair.
            if (ConstValue(*c.Args[1], k)) {
                if (!Eval(*c.Args[0]))
                    return false;
                CompareConstJump(c.Op, (unsigned long long)k, label, jumpWhen);
                return true;
            }
            if (!EvalPair(*c.Args[0], *c.Args[1]))
                return false;
            return CompareJump(c.Op, label, jumpWhen);
        }
    }
    // A bit tests directly; any other value is true when not zero.
    const TRef r = (c.Kind == TExprKind::Name || c.Kind == TExprKind::Member) ? Ref(c) : TRef();
    // A bit is tested with one skip only when that keeps the label rule: on 14-bit cores its bank
    // must be the system bank or unbanked, since another bank selected before the goto would reach
    // the label in the wrong bank.
    if (r.Valid && r.Bit >= 0 &&
        (!m_labelBank0 || m_core->Unbanked(r.Address()) ||
         m_core->BankOf(r.Address()) == m_sysBank)) {
        if (m_labelBank0)
            Bank0();
        // Page first, then bank, so neither select lands between the skip and its goto.
        m_code << m_core->PageSel(label);
        SelectBank(r.Address());
        m_code << m_core->BitOp(jumpWhen ? QStringLiteral("btfsc") : QStringLiteral("btfss"),
                                r.Asm(), r.Address(), QString::number(r.Bit));
        m_code << QStringLiteral("\tgoto %1").arg(label);
        return true;
    }
    if (!Eval(c))
        return false;
    // Any other value jumps on Z: true means some byte is not zero.
    TestZeroA();
    SkipGoto(jumpWhen ? QStringLiteral("btfss") : QStringLiteral("btfsc"), QStringLiteral("Z"),
             label);
    return true;
}

bool TGen::JumpIfFalse(const TExpr &cond, const QString &label) {
    return CondJump(cond, label, false);
}

// ---------------------------------------------------------------- statements

void TGen::Body(const TBody &body) {
    // Null entries in a body are skipped.
    for (const TStmtPtr &s : body)
        if (s)
            Statement(*s);
}

void TGen::DebugCall(const TStmt &s) {
    if (!m_icd || !m_debugEnabled || !s.InMainFile || m_inOneLineIf > 0)
        return;
    QString shown = s.Source.simplified();
    // Characters outside printable ASCII become spaces so the source fits one assembler comment
    // line.
    for (QChar &c : shown)
        if (c.unicode() < 32 || c.unicode() > 126)
            c = QLatin1Char(' ');
    const QString file = s.Pos.File >= 0 && s.Pos.File < m_program.Files.size()
                             ? m_program.Files.at(s.Pos.File)
                             : QString();
    Bank0();
    m_code << QStringLiteral("; %1 %2 %3")
                  .arg(QDir::toNativeSeparators(file))
                  .arg(s.Pos.Line, 5, 10, QLatin1Char('0'))
                  .arg(shown.left(60));
    m_code << QStringLiteral("\tDCALL?L %1").arg(m_monitor);
    m_usesDebugAddress = true;
    // What the monitor leaves selected is not tracked, so the bank is unknown afterwards.
    m_bank = -1;
}

void TGen::Statement(const TStmt &s) {
    switch (s.Kind) {
    // These statements produce no code in this pass.
    case TStmtKind::Var:
    case TStmtKind::Con:
    case TStmtKind::Symbol:
    case TStmtKind::Define:
    case TStmtKind::Config:
        return;
    case TStmtKind::Label:
        // A name the symbol pass does not know is emitted with an underscore prefix, the same form
        // Run gives an unknown monitor label.
        EmitLabel(m_sym.Find(s.Name) ? m_sym.Find(s.Name)->Asm : QLatin1Char('_') + s.Name);
        // The interrupt vector comes here from any bank.
        if (s.Name.compare(m_defines.Text(QStringLiteral("INTHAND")).trimmed(),
                           Qt::CaseInsensitive) == 0)
            m_bank = -1;
        m_int.AtLabel(s);
        return;
    case TStmtKind::Asm:
        Asm(s);
        return;
    case TStmtKind::OnDebug:
        return; // the monitor label is taken before code generation
    case TStmtKind::Enable:
    case TStmtKind::Disable:
        // ENABLE or DISABLE with no word or with DEBUG switches monitor calls; m_int sees every
        // ENABLE and DISABLE.
        if (s.Text.isEmpty() || s.Text.toUpper() == QLatin1String("DEBUG"))
            m_debugEnabled = s.Kind == TStmtKind::Enable;
        m_int.SetRegion(s);
        return;
    case TStmtKind::OnInterrupt:
    case TStmtKind::Resume:
        m_int.Lower(s);
        return;
    case TStmtKind::DebugResume:
        // Back to the statement the monitor was called from.
        m_usesDebugAddress = true;
        Bank0();
        // Writing PCL jumps to PCLATH with the written byte, so DEBUG_ADDRESS's high byte goes to
        // PCLATH first; Core16 also clears PCLATU.
        if (m_dev.Core == TCore::Core16)
            m_code << QStringLiteral("\tclrf PCLATU, ACCESS");
        Movf(QStringLiteral("DEBUG_ADDRESS + 1"), m_sysAddress);
        m_code << m_core->Op(QStringLiteral("movwf"), QStringLiteral("PCLATH"), 0x0A, QString());
        Movf(QStringLiteral("DEBUG_ADDRESS"), m_sysAddress);
        m_code << m_core->Op(QStringLiteral("movwf"), QStringLiteral("PCL"), 0x02, QString());
        return;
    case TStmtKind::Unsupported:
        // The USB statements drive a whole USB stack that velc does not have; the
        // user needs to know that waiting for a later velc will not help.
        if (s.Name.startsWith(QLatin1String("USB")))
            m_diag.Report(309, s.Pos, {s.Name});
        else
            Unsupported(s.Pos, s.Name);
        return;
    default:
        break;
    }
    // Marks the statement in the listing, so that the page check can name it.
    if (m_dev.Core != TCore::Core16 && m_dev.PageCount() > 1)
        m_code << StatementMark(s.Pos.File, s.Pos.Line);
    // The interrupt hook is skipped for statements that cannot be reached by falling through.
    if (m_reachable)
        m_int.BeforeStatement(s);
    DebugCall(s);
    switch (s.Kind) {
    case TStmtKind::Assign:
        Assign(s);
        return;
    case TStmtKind::Goto: {
        const QString l = s.Labels.isEmpty() ? QString() : Label(s.Labels[0], s.Pos);
        if (!l.isEmpty())
            Goto(l);
        return;
    }
    case TStmtKind::Gosub: {
        const QString l = s.Labels.isEmpty() ? QString() : Label(s.Labels[0], s.Pos);
        if (!l.isEmpty())
            Call(l);
        return;
    }
    case TStmtKind::Return:
        if (m_labelBank0)
            Bank0();
        m_code << QStringLiteral("\treturn");
        m_reachable = false;
        return;
    case TStmtKind::If:
        If(s);
        return;
    case TStmtKind::For:
        For(s);
        return;
    case TStmtKind::While: {
        // The test at the top jumps to end when false; EXIT in the body jumps to end as well.
        const QString top = NewLabel(), end = NewLabel();
        EmitLabel(top);
        if (!s.Conds.empty() && s.Conds[0])
            JumpIfFalse(*s.Conds[0], end);
        m_exits.push_back(end);
        if (!s.Bodies.empty())
            Body(s.Bodies[0]);
        m_exits.pop_back();
        // The loop-end hook is emitted only when the end can be reached by falling through.
        if (m_reachable)
            m_int.AtLoopEnd();
        Goto(top);
        EmitLabel(end);
        return;
    }
    case TStmtKind::DoLoop:
    case TStmtKind::Repeat: {
        // Example: DO WHILE c ... LOOP tests before the body and jumps to end when c is false; DO
        // ... LOOP UNTIL c tests after it and jumps back to top while c is false; DO ... LOOP with
        // no condition just jumps back.
        const QString top = NewLabel(), end = NewLabel();
        const TExpr *c = s.Conds.empty() ? nullptr : s.Conds[0].get();
        const bool until = s.Kind == TStmtKind::Repeat || s.Until;
        EmitLabel(top);
        if (c && s.PreTest && s.Kind == TStmtKind::DoLoop)
            CondJump(*c, end, until);
        m_exits.push_back(end);
        if (!s.Bodies.empty())
            Body(s.Bodies[0]);
        m_exits.pop_back();
        if (m_reachable)
            m_int.AtLoopEnd();
        if (c && !(s.PreTest && s.Kind == TStmtKind::DoLoop))
            CondJump(*c, top, !until);
        else
            Goto(top);
        EmitLabel(end);
        return;
    }
    case TStmtKind::Select:
        Select(s);
        return;
    case TStmtKind::Exit:
        // EXIT outside any loop or SELECT reports 306.
        if (m_exits.empty())
            m_diag.Report(306, s.Pos);
        else
            Goto(m_exits.back());
        return;
    case TStmtKind::Branch:
    case TStmtKind::OnGoto:
        BranchLike(s);
        return;
    case TStmtKind::Lookup:
        Lookup(s);
        return;
    case TStmtKind::Lookdown:
        Lookdown(s);
        return;
    case TStmtKind::End:
        EndLoop();
        return;
    case TStmtKind::Stop: {
        // STOP is a label that jumps to itself.
        const QString l = NewLabel();
        EmitLabel(l);
        Goto(l);
        return;
    }
    case TStmtKind::High:
    case TStmtKind::Low:
    case TStmtKind::Toggle:
    case TStmtKind::Input:
    case TStmtKind::Output:
        Pin(s);
        return;
    case TStmtKind::ClearWdt:
        m_code << QStringLiteral("\tclrwdt");
        return;
    case TStmtKind::Swap:
        Swap(s);
        return;
    case TStmtKind::Clear:
        Clear();
        return;
    // These go to the interrupt module when LowerPause takes them, otherwise to the I/O lowering;
    // the bank is treated as unknown afterwards, as after every lowering call below.
    case TStmtKind::HserOut:
    case TStmtKind::HserIn:
    case TStmtKind::Pause:
    case TStmtKind::PauseUs:
    case TStmtKind::Read:
    case TStmtKind::Write:
    case TStmtKind::Data:
    case TStmtKind::Eeprom:
    case TStmtKind::Nap:
    case TStmtKind::Sleep:
        if (!m_int.LowerPause(s))
            LowerIoStatement(*this, s);
        m_bank = -1;
        return;
    case TStmtKind::SerOut:
        LowerSerialStatement(*this, s);
        m_bank = -1;
        return;
    case TStmtKind::ShiftOut:
        LowerShiftStatement(*this, s);
        m_bank = -1;
        return;
    case TStmtKind::LcdOut:
        LowerLcdOut(*this, s);
        m_bank = -1;
        return;
    case TStmtKind::Pulse:
        LowerPulseStatement(*this, s);
        m_bank = -1;
        return;
    case TStmtKind::OwOut:
    case TStmtKind::OwIn:
    case TStmtKind::I2cWrite:
    case TStmtKind::I2cRead:
        LowerBusStatement(*this, s);
        m_bank = -1;
        return;
    case TStmtKind::SerIn:
        LowerSerialInStatement(*this, s);
        m_bank = -1;
        return;
    case TStmtKind::ShiftIn:
        LowerShiftInStatement(*this, s);
        m_bank = -1;
        return;
    default:
        Unsupported(s.Pos, s.Name.isEmpty() ? QStringLiteral("This statement") : s.Name);
        return;
    }
}

void TGen::Assign(const TStmt &s) {
    // An assignment lacking either side emits nothing.
    if (s.Args.size() < 2 || !s.Args[0] || !s.Args[1])
        return;
    const TExpr &target = *s.Args[0];
    long long v = 0;
    const TRef r = IsVarIndex(target) ? TRef() : Ref(target);
    // A constant into a bit is one bsf or bcf chosen by the constant's bit 0. Example: Flag = 2
    // clears the bit.
    if (r.Valid && r.Bit >= 0 && ConstValue(*s.Args[1], v)) {
        SelectBank(r.Address());
        m_code << m_core->BitOp((v & 1) ? QStringLiteral("bsf") : QStringLiteral("bcf"), r.Asm(),
                                r.Address(), QString::number(r.Bit));
        return;
    }
    // Constants and plain copies go straight to the target.
    if (r.Valid && r.Bit < 0) {
        const int n = std::max(1, TypeBytes(r.Type));
        if (ConstValue(*s.Args[1], v)) {
            for (int i = 0; i < n; ++i) {
                // Constant bytes beyond the program width are written as zero. Example: -1 into a
                // WORD at width 2 writes 0xFF twice.
                const int b = i < m_full ? int((qulonglong(v) >> (8 * i)) & 0xFF) : 0;
                if (b == 0)
                    Clrf(Plus(r.Asm(), i), r.Address() + i);
                else {
                    Lit(QStringLiteral("movlw"), b);
                    Movwf(Plus(r.Asm(), i), r.Address() + i);
                }
            }
            return;
        }
        const TExpr &src = *s.Args[1];
        // A copy between two fixed non-bit places goes byte by byte through W, each byte in its
        // own bank. Example: a BYTE into a WORD copies one byte and clears the other.
        const TRef sr = (src.Kind == TExprKind::Name || src.Kind == TExprKind::Member ||
                         (src.Kind == TExprKind::Index && !IsVarIndex(src)))
                            ? Ref(src)
                            : TRef();
        if (sr.Valid && sr.Bit < 0) {
            const int sn = std::min(std::max(1, TypeBytes(sr.Type)), m_full);
            for (int i = 0; i < n; ++i) {
                if (i < sn) {
                    Movf(Plus(sr.Asm(), i), sr.Address() + i);
                    Movwf(Plus(r.Asm(), i), r.Address() + i);
                } else
                    Clrf(Plus(r.Asm(), i), r.Address() + i);
            }
            return;
        }
    }
    const TRef tr = IsVarIndex(target) ? Ref(*target.Args[0]) : r;
    const bool byteTarget = tr.Valid && (tr.Bit >= 0 || tr.Type == TVarType::Byte);
    // For a variable-indexed target the array's element type decides; a byte or bit target with a
    // low-closed value is computed at width 1.
    TWidthScope narrow(*this, byteTarget && LowClosed(*s.Args[1]) ? 1 : m_width);
    if (!Eval(*s.Args[1]))
        return;
    Store(target, A, m_width);
}

void TGen::If(const TStmt &s) {
    // The counter stays raised for the whole one-line IF, bodies included, and the guard lowers it
    // on every exit path.
    struct TOneLine {
        TOneLine(int &n, bool on) : m_n(n), m_on(on) { m_n += m_on; }
        ~TOneLine() { m_n -= m_on; }
        int &m_n;
        bool m_on;
    } oneLine(m_inOneLineIf, s.OneLine);
    const QString end = NewLabel();
    // Each condition jumps to its own next label when false. Example: IF c THEN x ELSE y: a false
    // c jumps to next, where y starts, and x ends with a jump to end.
    for (size_t i = 0; i < s.Conds.size(); ++i) {
        const QString next = NewLabel();
        if (s.Conds[i])
            JumpIfFalse(*s.Conds[i], next);
        if (i < s.Bodies.size())
            Body(s.Bodies[i]);
        // The last branch without an ELSE needs no jump: its next label falls straight into end.
        if (i + 1 < s.Conds.size() || !s.Else.empty())
            Goto(end);
        EmitLabel(next);
    }
    Body(s.Else);
    EmitLabel(end);
}

// FOR: the body runs while the counter has not passed the end; the test before
// each step looks at the distance left, so the loop ends at the type's limits
// (FOR B = 0 TO 255 on a BYTE stops) instead of wrapping around.
void TGen::For(const TStmt &s) {
    if (s.Args.size() < 3 || !s.Args[0] || !s.Args[1] || !s.Args[2])
        return;
    const TExpr &counter = *s.Args[0];
    const TExpr &endExpr = *s.Args[2];
    const TExpr *step = s.Args.size() > 3 ? s.Args[3].get() : nullptr;
    bool down = false;
    const TExpr *magnitude = step;
    long long stepValue = 1;
    bool stepConst = true;
    const unsigned long long mask = m_sym.ValueMask();
    if (step) {
        if (ConstValue(*step, stepValue)) {
            // A constant step with the top bit of the program width set counts down by its
            // magnitude. Example: at width 2, STEP -2 is 0xFFFE, so the loop counts down by 2.
            if (qulonglong(stepValue) & ((mask >> 1) + 1)) {
                down = true;
                stepValue = (long long)((0 - qulonglong(stepValue)) & mask);
            }
        } else {
            stepConst = false;
            // A variable step counts down only when written as a negation, whose operand becomes
            // the magnitude; any other variable step counts up.
            if (step->Kind == TExprKind::Unary && step->Op == TOp::Neg && !step->Args.empty()) {
                down = true;
                magnitude = step->Args[0].get();
            }
        }
    }
    const TRef cref = IsVarIndex(counter) ? TRef() : Ref(counter);
    // The counter must be a fixed non-bit variable; anything else reports 305.
    if (!cref.Valid || cref.Bit >= 0) {
        m_diag.Report(305, counter.Pos, {counter.Text});
        return;
    }
    // Puts the step into B while keeping A: a variable step is evaluated with A parked in a
    // temporary.
    auto loadStep = [&]() {
        if (stepConst)
            LoadLiteral(B, m_width, stepValue);
        else {
            const QString t = TakeTemp();
            Copy(A, t, m_width);
            Eval(*magnitude);
            Copy(A, B, m_width);
            Copy(t, A, m_width);
            ReleaseTemp();
        }
    };
    // The loop runs at width 1 only for a BYTE counter with byte-sized start and end and a
    // constant step below 256.
    const bool byteLoop = cref.Type == TVarType::Byte && IsByteLeaf(*s.Args[1]) &&
                          IsByteLeaf(endExpr) && stepConst && stepValue < 256;
    const int loopWidth = byteLoop ? 1 : m_width;
    const QString body = NewLabel(), exit = NewLabel(), next = NewLabel();
    {
        TWidthScope narrow(*this, loopWidth);
        if (!Eval(*s.Args[1]))
            return;
        StoreRef(cref, A, m_width);
        // Nothing to do when the start is already past the end.
        if (!EvalPair(counter, endExpr))
            return;
        // Example: FOR I = 5 TO 1 jumps straight to exit and the body never runs.
        CompareJump(down ? TOp::Lt : TOp::Gt, exit, true);
    }
    EmitLabel(body);
    m_exits.push_back(exit);
    if (!s.Bodies.empty())
        Body(s.Bodies[0]);
    m_exits.pop_back();
    EmitLabel(next);
    m_int.AtLoopEnd();
    TWidthScope narrow(*this, loopWidth);
    // distance = end - counter (up) / counter - end (down); a borrow means the body
    // moved the counter past the end.
    if (down) {
        if (!EvalPair(counter, endExpr))
            return;
    } else if (!EvalPair(endExpr, counter))
        return;
    if (SignedWidth()) { // the distance between signed values
        Bank0();
        FlipSign(A);
        FlipSign(B);
    }
    SubAB(A, B);
    // A borrow (C clear) means the counter is already past the end, so the loop leaves without
    // another step.
    SkipGoto(QStringLiteral("btfss"), QStringLiteral("C"), exit);
    loadStep();
    const QString last = NewLabel();
    CompareJump(TOp::Lt, last, true, true); // distance < step: the last pass was made
    // The counter is reloaded because A now holds the distance.
    auto stepCounter = [&]() {
        Eval(counter);
        loadStep();
        if (down)
            SubAB(A, B);
        else
            AddAB();
        StoreRef(cref, A, m_width);
    };
    stepCounter();
    Goto(body);
    // The counter still takes its last step (FOR I = 1 TO 10 leaves 11), wrapping
    // at its type's width, and the loop ends.
    EmitLabel(last);
    stepCounter();
    EmitLabel(exit);
}

void TGen::Select(const TStmt &s) {
    if (s.Args.empty() || !s.Args[0])
        return;
    // The selector is computed once and kept in a temporary for every CASE test.
    if (!Eval(*s.Args[0]))
        return;
    const QString sel = TakeTemp();
    Copy(A, sel, m_width);
    const QString end = NewLabel();
    m_exits.push_back(end);
    // A = selector, B = value
    auto load = [&](const TExpr &value) {
        // The case value is computed first, since that may use A, then moved to B before the
        // selector is copied back into A.
        if (!Eval(value))
            return false;
        Copy(A, B, m_width);
        Copy(sel, A, m_width);
        return true;
    };
    for (size_t i = 0; i < s.Cases.size(); ++i) {
        const QString bodyL = NewLabel(), nextL = NewLabel();
        for (const TCaseTest &t : s.Cases[i].Tests) {
            if (!t.Low)
                continue;
            // A range skips to no when the selector is below the low end and enters the body when
            // it is at most the high end.
            if (t.Kind == TCaseTest::Range && t.High) {
                const QString no = NewLabel();
                if (load(*t.Low))
                    CompareJump(TOp::Lt, no, true);
                if (load(*t.High))
                    CompareJump(TOp::Le, bodyL, true);
                EmitLabel(no);
            } else {
                // IS uses its own comparison, a plain value tests equality; any test that matches
                // jumps to the body, and if none does the case jumps to the next one.
                if (load(*t.Low))
                    CompareJump(t.Kind == TCaseTest::Is ? t.Op : TOp::Eq, bodyL, true);
            }
        }
        Goto(nextL);
        EmitLabel(bodyL);
        if (i < s.Bodies.size())
            Body(s.Bodies[i]);
        Goto(end);
        EmitLabel(nextL);
    }
    // CASE ELSE runs after every case failed; EXIT inside any case jumps to end.
    Body(s.Else);
    m_exits.pop_back();
    EmitLabel(end);
    // The selector's temporary is held for the whole SELECT.
    ReleaseTemp();
}

// BRANCH/BRANCHL/ON GOTO/ON GOSUB: the index compared with each position; an index
// past the list goes on with the next statement.
void TGen::BranchLike(const TStmt &s) {
    if (s.Args.empty() || !s.Args[0])
        return;
    QStringList labels;
    // Any unknown label abandons the statement after its 301 report.
    for (const QString &l : s.Labels) {
        labels << Label(l, s.Pos);
        if (labels.back().isEmpty())
            return;
    }
    if (!Eval(*s.Args[0]))
        return;
    const QString end = NewLabel();
    const bool gosub = s.Kind == TStmtKind::OnGoto && s.Gosub;
    // A non-zero byte above the low one puts the index past any list of at most 256 entries, so it
    // goes straight to end.
    if (m_width > 1) {
        Bank0();
        S(QStringLiteral("movf"), A, 1, QStringLiteral("W"));
        for (int i = 2; i < m_width; ++i)
            S(QStringLiteral("iorwf"), A, i, QStringLiteral("W"));
        SkipGoto(QStringLiteral("btfss"), QStringLiteral("Z"), end);
    }
    // Index XOR position is zero only on equality. Example: index 2 with three labels falls past
    // positions 0 and 1 and jumps at position 2.
    for (int i = 0; i < labels.size() && i < 256; ++i) {
        Bank0();
        S(QStringLiteral("movf"), A, 0, QStringLiteral("W"));
        Lit(QStringLiteral("xorlw"), i);
        // ON GOSUB calls the matching label and then jumps to end, so execution continues after
        // the statement once the subroutine returns.
        if (gosub) {
            const QString next = NewLabel();
            SkipGoto(QStringLiteral("btfss"), QStringLiteral("Z"), next);
            Call(labels[i]);
            Goto(end);
            EmitLabel(next);
        } else {
            SkipGoto(QStringLiteral("btfsc"), QStringLiteral("Z"), labels[i]);
        }
    }
    EmitLabel(end);
}

void TGen::Lookup(const TStmt &s) {
    if (s.Args.size() < 2 || !s.Args[0] || !s.Args[1])
        return;
    std::vector<const TExpr *> values;
    std::vector<long long> chars; // string items spread into characters
    std::vector<std::pair<const TExpr *, long long>> items;
    // Strings are spread into one item per character; other values stay expressions and are
    // evaluated only in their own branch.
    for (const TExprPtr &v : s.List) {
        if (v && v->Kind == TExprKind::String) {
            for (QChar c : v->Text)
                items.push_back({nullptr, c.unicode() & 0xFF});
        } else if (v)
            items.push_back({v.get(), 0});
    }
    if (!Eval(*s.Args[0]))
        return;
    // The index is kept in a temporary because each item's evaluation uses A.
    const QString idx = TakeTemp();
    Copy(A, idx, m_width);
    const QString end = NewLabel();
    if (m_width > 1) {
        Bank0();
        S(QStringLiteral("movf"), idx, 1, QStringLiteral("W"));
        for (int i = 2; i < m_width; ++i)
            S(QStringLiteral("iorwf"), idx, i, QStringLiteral("W"));
        SkipGoto(QStringLiteral("btfss"), QStringLiteral("Z"), end);
    }
    // Example: LOOKUP 1, [10, "AB"], X has items 10, the code of A and the code of B, so X gets
    // the code of A; an index past the list leaves X unchanged.
    for (size_t i = 0; i < items.size() && i < 256; ++i) {
        const QString next = NewLabel();
        Bank0();
        S(QStringLiteral("movf"), idx, 0, QStringLiteral("W"));
        Lit(QStringLiteral("xorlw"), (long long)i);
        SkipGoto(QStringLiteral("btfss"), QStringLiteral("Z"), next);
        bool ok = true;
        if (items[i].first)
            ok = Eval(*items[i].first);
        else
            LoadLiteral(A, m_width, items[i].second);
        if (ok)
            Store(*s.Args[1], A, m_width);
        Goto(end);
        EmitLabel(next);
    }
    EmitLabel(end);
    ReleaseTemp();
}

void TGen::Lookdown(const TStmt &s) {
    if (s.Args.size() < 2 || !s.Args[0] || !s.Args[1])
        return;
    // Anything unrecognized, including an empty text, means equality.
    TOp op = TOp::Eq;
    const QString t = s.Text.trimmed();
    if (t == QLatin1String("<>") || t == QLatin1String("!="))
        op = TOp::Ne;
    else if (t == QLatin1String("<"))
        op = TOp::Lt;
    else if (t == QLatin1String(">"))
        op = TOp::Gt;
    else if (t == QLatin1String("<=") || t == QLatin1String("=<"))
        op = TOp::Le;
    else if (t == QLatin1String(">=") || t == QLatin1String("=>"))
        op = TOp::Ge;
    std::vector<std::pair<const TExpr *, long long>> items;
    for (const TExprPtr &v : s.List) {
        if (v && v->Kind == TExprKind::String) {
            for (QChar c : v->Text)
                items.push_back({nullptr, c.unicode() & 0xFF});
        } else if (v)
            items.push_back({v.get(), 0});
    }
    if (!Eval(*s.Args[0]))
        return;
    const QString key = TakeTemp();
    Copy(A, key, m_width);
    const QString end = NewLabel();
    // Each item goes to B with the search value in A, the test is "search value op item", and the
    // first match stores its position. Example: LOOKDOWN 7, [3, 7, 9], X sets X to 1; no match
    // leaves X unchanged.
    for (size_t i = 0; i < items.size(); ++i) {
        const QString found = NewLabel(), next = NewLabel();
        if (items[i].first) {
            // A failing item evaluation ends the search; its error is already reported.
            if (!Eval(*items[i].first))
                break;
        } else
            LoadLiteral(A, m_width, items[i].second);
        Copy(A, B, m_width);
        Copy(key, A, m_width);
        // the search value op the list value
        CompareJump(op, found, true);
        Goto(next);
        EmitLabel(found);
        LoadLiteral(A, m_width, (long long)i);
        Store(*s.Args[1], A, m_width);
        Goto(end);
        EmitLabel(next);
    }
    EmitLabel(end);
    ReleaseTemp();
}

void TGen::Pin(const TStmt &s) {
    if (s.Args.empty() || !s.Args[0])
        return;
    const TRef r = IsVarIndex(*s.Args[0]) ? TRef() : Ref(*s.Args[0]);
    QString port = r.Base;
    // Only a bit of a PORTx or GPIO register with no offset is accepted.
    if (!r.Valid || r.Bit < 0 || r.Offset != 0 ||
        !(port.startsWith(QLatin1String("PORT")) || port == QLatin1String("GPIO"))) {
        Unsupported(s.Pos, QStringLiteral("A pin that is not a port bit (%1)").arg(s.Source));
        return;
    }
    // Example: PORTB gives TRISB; GPIO gives TRISIO.
    const QString tris = port == QLatin1String("GPIO") ? QStringLiteral("TRISIO")
                                                       : QStringLiteral("TRIS") + port.mid(4);
    const QString bit = QString::number(r.Bit);
    auto trisOp = [&](const char *mn) {
        if (!m_dev.Registers.contains(tris)) {
            Unsupported(s.Pos, QStringLiteral("A port without %1").arg(tris));
            return;
        }
        const int a = m_dev.Registers.value(tris);
        SelectBank(a);
        m_code << m_core->BitOp(QLatin1String(mn), tris, a, bit);
    };
    const QString out = m_core->OutputRegister(port);
    // The core names the register written for output; if the device has no register of that name,
    // the port's own address is used.
    const int outAddr = m_dev.Registers.value(out, r.BaseAddress);
    switch (s.Kind) {
    case TStmtKind::High:
    case TStmtKind::Low:
        // The level is written before the pin is made an output, so the pin starts driving the new
        // level.
        SelectBank(outAddr);
        m_code << m_core->BitOp(s.Kind == TStmtKind::High ? QStringLiteral("bsf")
                                                          : QStringLiteral("bcf"),
                                out, outAddr, bit);
        trisOp("bcf");
        return;
    case TStmtKind::Toggle:
        SelectBank(outAddr);
        // Example: bit 3 gives movlw 0x08, which xorwf flips in the output register.
        Lit(QStringLiteral("movlw"), 1 << r.Bit);
        m_code << m_core->Op(QStringLiteral("xorwf"), out, outAddr, QStringLiteral("F"));
        trisOp("bcf");
        return;
    case TStmtKind::Input:
        trisOp("bsf");
        return;
    case TStmtKind::Output:
        trisOp("bcf");
        return;
    default:
        return;
    }
}

// END: sleep for ever. The UART's last bytes are sent first: sleep stops the clock
// the shift register runs on.
void TGen::EndLoop() {
    if (m_rt->HasUart()) {
        // The first of these names the device has is used, and the loop waits until its TRMT bit
        // is set.
        for (const char *n : {"TXSTA", "TX1STA", "TXSTA1"}) {
            const QString reg = QString::fromLatin1(n);
            if (!m_dev.Registers.contains(reg))
                continue;
            const int a = m_dev.Registers.value(reg);
            const QString wait = NewLabel();
            EmitLabel(wait);
            SelectBank(a);
            m_code << m_core->PageSel(wait);
            m_code << m_core->BitOp(QStringLiteral("btfss"), reg, a, QStringLiteral("1")); // TRMT
            m_code << QStringLiteral("\tgoto %1").arg(wait);
            Bank0();
            break;
        }
    }
    // The final loop reenters sleep after any wake-up.
    const QString l = NewLabel();
    EmitLabel(l);
    m_code << QStringLiteral("\tsleep");
    Goto(l);
}

// CLEAR: every variable of the program to zero (the system registers are not the
// program's variables and keep their values).
void TGen::Clear() {
    // Ranges of up to four bytes are cleared one by one; longer ones by an indirect loop. Example:
    // a 10-byte range loads FSR with its start and counts 10 down with decfsz.
    for (const auto &[start, end] : m_sym.UsedRanges()) {
        const int n = end - start + 1;
        if (n <= 4) {
            for (int a = start; a <= end; ++a)
                Clrf(QStringLiteral("0x%1").arg(a, 2, 16, QLatin1Char('0')), a);
            continue;
        }
        const QString cnt = TakeTemp();
        Bank0();
        m_code << m_core->LoadFsrLiteral(start);
        Lit(QStringLiteral("movlw"), n);
        S(QStringLiteral("movwf"), cnt, 0);
        const QString loop = NewLabel();
        EmitLabel(loop);
        Bank0();
        m_code << m_core->Op(QStringLiteral("clrf"), m_core->Indf(), 0, QString());
        // Each pass steps the FSR's low byte to the next address.
        m_code << m_core->Op(QStringLiteral("incf"), m_core->FsrLow(), 4, QStringLiteral("F"));
        m_code << m_core->PageSel(loop);
        S(QStringLiteral("decfsz"), cnt, 0, QStringLiteral("F"));
        m_code << QStringLiteral("\tgoto %1").arg(loop);
        ReleaseTemp();
    }
}

// The first value is parked in a temporary, the second stored into the first, then the parked
// value into the second.
void TGen::Swap(const TStmt &s) {
    if (s.Args.size() < 2 || !s.Args[0] || !s.Args[1])
        return;
    if (!Eval(*s.Args[0]))
        return;
    const QString t = TakeTemp();
    Copy(A, t, m_width);
    // The second store runs only when the first succeeded.
    if (Eval(*s.Args[1]) && Store(*s.Args[0], A, m_width))
        Store(*s.Args[1], t, m_width);
    ReleaseTemp();
}

void TGen::Asm(const TStmt &s) {
    // The dialect's convention: inline assembler starts with bank 0 selected; what it
    // leaves selected is not known.
    Bank0();
    for (const QString &l : s.AsmLines) {
        // "@" lines are re-indented with a tab, and a line whose first word is DEVICE is dropped.
        if (s.OneLine) {
            const QString w = l.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
            if (w == QLatin1String("DEVICE"))
                continue; // fuse lines are the configuration pass's
            m_code << QLatin1Char('\t') + l.trimmed();
        } else
            m_code << l;
    }
    // What the inline code leaves selected is not tracked, so the bank is unknown afterwards.
    m_bank = -1;
}

// ---------------------------------------------------------------- program

bool TGen::Run(QStringList &out) {
    m_defines.Collect(m_program);
    const int before = m_diag.ErrorCount();
    // Debug build and its monitor.
    m_icd = m_settings.IcdBuild;
    m_monitor =
        m_settings.MonitorLabel.isEmpty() ? QStringLiteral("VLXMonitor") : m_settings.MonitorLabel;
    // Searches every body and ELSE part for ON DEBUG GOTO; when several appear, the last one found
    // decides the monitor.
    std::function<void(const TBody &)> findDebug = [&](const TBody &b) {
        for (const TStmtPtr &s : b) {
            if (!s)
                continue;
            if (s->Kind == TStmtKind::OnDebug && !s->Labels.isEmpty())
                m_monitor = s->Labels[0];
            for (const TBody &x : s->Bodies)
                findDebug(x);
            findDebug(s->Else);
        }
    };
    findDebug(m_program.Statements);

    // Scan for LONG first: it sets the width of the system block.
    const int sysBytes = TRuntime::RegisterBytes();
    // The symbol pass reserves the runtime's bytes plus two; Layout places DEBUG_ADDRESS right
    // after the runtime's bytes.
    if (!m_sym.Build(m_program, sysBytes + 2))
        return false;
    // Four-byte arithmetic is used only for LONG on Core16; every other program computes in two
    // bytes.
    m_full = m_sym.UsesLong() && m_dev.Core == TCore::Core16 ? 4 : 2;
    m_width = m_full;
    m_rt = std::make_unique<TRuntime>(m_dev, m_settings.OscMHz, m_full == 4);
    m_sysAddress = m_sym.SystemBase();
    m_sysBank = m_core->BankOf(m_sysAddress);
    m_labelBank0 = m_dev.Core != TCore::Core16;
    const TSymbol *mon = m_sym.Find(m_monitor);
    // A label the program declares gives its assembler name; otherwise the name gets an underscore
    // prefix.
    if (mon && mon->Kind == TSymbol::TKind::Label)
        m_monitor = mon->Asm;
    else
        m_monitor = QLatin1Char('_') + m_monitor;
    if (!m_int.Prepare(m_program))
        return false;

    // After the statements comes an END loop, so running off the end of the program stops in
    // sleep.
    Body(m_program.Statements);
    EndLoop();
    // Layout is skipped once any error was reported; it can still add its own error (202) when
    // temporaries find no RAM.
    if (m_diag.ErrorCount() != before)
        return false;
    Layout(out);
    return m_diag.ErrorCount() == before;
}

void TGen::Layout(QStringList &a) {
    a << QStringLiteral("\terrorlevel -302, -306");
    a << TRuntime::Registers(m_sym.SystemBase());
    // The code generator's own temporaries and the debugger's return address follow
    // the runtime's block; temporaries beyond what the block reserved take bank 0
    // RAM that is still free.
    const int sysBytes = TRuntime::RegisterBytes();
    const TSymbol *dbg = m_sym.Find(QStringLiteral("DEBUG_ADDRESS"));
    if ((m_usesDebugAddress || m_icd) && !dbg)
        a << QStringLiteral("DEBUG_ADDRESS EQU 0x%1")
                 .arg(m_sym.SystemBase() + sysBytes, 2, 16, QLatin1Char('0'));
    // Each temporary takes m_full bytes of system RAM; running out reports 202 and stops the
    // layout.
    for (int i = 0; i < m_tempMax; ++i) {
        const int addr = m_sym.TakeSystem(m_full);
        if (addr < 0) {
            m_diag.Report(202, QString(), 0, {QStringLiteral("the expression temporaries")});
            return;
        }
        a << QStringLiteral("V?T%1 EQU 0x%2").arg(i).arg(addr, 2, 16, QLatin1Char('0'));
    }
    a << m_sym.Declarations();
    a << m_int.Declarations();
    if (m_icd) {
        // The monitor call: the return address goes to DEBUG_ADDRESS, then a jump to
        // the monitor, which comes back through DEBUG_ADDRESS.
        a << QStringLiteral("DCALL?L macro Target") << QStringLiteral("\tlocal label")
          << QStringLiteral("\tmovlw low (label)") << QStringLiteral("\tmovwf DEBUG_ADDRESS")
          << QStringLiteral("\tmovlw high (label)") << QStringLiteral("\tmovwf DEBUG_ADDRESS+1");
        if (m_core->MultiPage())
            a << QStringLiteral("\tpagesel Target");
        a << QStringLiteral("\tgoto    Target") << QStringLiteral("label")
          << QStringLiteral("\tendm");
    }
    // The reset vector jumps over the vectors and runtime routines to V?Init.
    a << QStringLiteral("\torg 0x0000") << QStringLiteral("\tgoto V?Init");
    long long loader = 0;
    // LOADER_USED is read first, ONINT_USED only when it is absent.
    if (!m_defines.Number(QStringLiteral("LOADER_USED"), loader))
        m_defines.Number(QStringLiteral("ONINT_USED"), loader); // the older name
    const QStringList vectors = m_int.Vectors();
    // A serial bootloader keeps its own jump at address 0 and runs the program's
    // first words from its store, so on 14-bit parts nothing may be placed at (or
    // jump to) addresses 1 to 3.
    if (loader != 0 && m_dev.Core != TCore::Core16 && vectors.isEmpty())
        a << QStringLiteral("\torg 0x0004");
    a << vectors;
    // The listing then runs: vectors, runtime routines, V?Init with the runtime's and the
    // program's init lines, the main code, and the data.
    a << m_rt->Routines();
    a << QStringLiteral("V?Init");
    a << m_rt->InitLines();
    a << m_init;
    a << m_code;
    a << m_data;
}

} // namespace

// Runs one generator over the program and appends its listing to asmBody; returns false when any
// error was reported.
bool GenerateProgram(const TProgram &program, const TDevice &device, const TBuildSettings &settings,
                     TDiagnostics &diag, QStringList &asmBody, std::map<int, int> *eeprom) {
    TGen g(program, device, settings, diag);
    const bool ok = g.Run(asmBody);
    // The EEPROM image is optional and copied only after a successful run.
    if (eeprom && ok)
        *eeprom = g.EepromImage();
    return ok;
}

} // namespace velc
