// Interrupts: ON INTERRUPT GOTO (a BASIC handler run between statements), RESUME,
// the ENABLE/DISABLE regions, and the assembler handlers of DEFINE INTHAND and
// INTLHAND with the context saving each core needs.
//
// ON INTERRUPT: the vector only sets bit 0 of V?INT (RAM every bank reaches) and
// returns with `return`, so GIE stays off and nothing else changes. Before each
// statement of an enabled region the program tests the bit and calls the handler;
// RESUME comes back with GIE set again. The handler so never runs inside a runtime
// routine or in the middle of a statement, and the system registers hold nothing
// live between statements, with one exception: DIV32 reads the product the
// statement before it left, so no check stands before a statement that uses it.
#include "cAsmText.h"
#include "cCodeGenApi.h"
#include "cExactDelay.h"

#include <QRegularExpression>
#include <cmath>
#include <functional>

namespace velc {

namespace {

const QString Flag = QStringLiteral("V?INT");      // bit 0: an interrupt is pending
const QString PauseLeft = QStringLiteral("V?IPC"); // ms left of a cut PAUSE
const QString PauseKept = QStringLiteral("V?IPS"); // its copy while the handler runs

bool UsesDiv32(const TExpr &e) {
    if (e.Kind == TExprKind::Binary && e.Op == TOp::Div32)
        return true;
    if (e.Kind == TExprKind::Unary && e.Op == TOp::Div32)
        return true;
    for (const TExprPtr &a : e.Args)
        if (a && UsesDiv32(*a))
            return true;
    return false;
}

// True when the statement itself (not its bodies) computes a DIV32.
bool StatementUsesDiv32(const TStmt &s) {
    for (const TExprPtr &a : s.Args)
        if (a && UsesDiv32(*a))
            return true;
    for (const TExprPtr &c : s.Conds)
        if (c && UsesDiv32(*c))
            return true;
    for (const TIoItem &it : s.Items)
        if (it.Expr && UsesDiv32(*it.Expr))
            return true;
    return false;
}

void Walk(const TBody &body, const std::function<void(const TStmt &)> &f) {
    for (const TStmtPtr &s : body) {
        if (!s)
            continue;
        f(*s);
        for (const TBody &b : s->Bodies)
            Walk(b, f);
        Walk(s->Else, f);
    }
}

// An instruction in a line of inline assembler: the line without its comment and
// its label (a word in the first column).
QString Instruction(const QString &line) {
    QString t = line.section(QLatin1Char(';'), 0, 0);
    if (!t.isEmpty() && !t.at(0).isSpace())
        t = t.section(QRegularExpression(QStringLiteral("\\s+")), 1);
    return t.trimmed();
}

// The label a line of inline assembler defines (first column), or "".
QString AsmLabel(const QString &line) {
    if (line.isEmpty() || line.at(0).isSpace() || line.at(0) == QLatin1Char(';'))
        return QString();
    QString w = line.section(QRegularExpression(QStringLiteral("[\\s;]")), 0, 0);
    if (w.endsWith(QLatin1Char(':')))
        w.chop(1);
    return w;
}

} // namespace

bool TInterrupts::MultiPage() const {
    const TDevice &d = m_cg.Device();
    return d.Core != TCore::Core16 && d.PageSize > 0 && d.CodeEnd >= d.PageSize;
}

QString TInterrupts::Access() const {
    return m_cg.Device().Core == TCore::Core16 ? QStringLiteral(", ACCESS") : QString();
}

bool TInterrupts::Prepare(const TProgram &program) {
    TDiagnostics &diag = m_cg.Diag();
    const int before = diag.ErrorCount();
    const TDevice &dev = m_cg.Device();
    const TCore core = dev.Core;
    bool pauses = false;
    const TStmt *firstOn = nullptr;
    const TStmt *defHand = nullptr;
    const TStmt *defLHand = nullptr;
    QStringList asmLabels;
    std::vector<std::pair<const TStmt *, int>> retfies; // ASM statement, line in it
    Walk(program.Statements, [&](const TStmt &s) {
        switch (s.Kind) {
        case TStmtKind::OnInterrupt:
            if (!s.Labels.isEmpty())
                m_targets << s.Labels[0].toUpper();
            if (!firstOn)
                firstOn = &s;
            break;
        case TStmtKind::Pause:
            pauses = true;
            break;
        case TStmtKind::Define:
            if (s.Name == QLatin1String("INTHAND"))
                defHand = &s;
            else if (s.Name == QLatin1String("INTLHAND"))
                defLHand = &s;
            break;
        case TStmtKind::Asm:
            for (int i = 0; i < s.AsmLines.size(); ++i) {
                const QString &l = s.AsmLines[i];
                if (!s.OneLine)
                    asmLabels << AsmLabel(l);
                const QString ins = Instruction(s.OneLine ? QStringLiteral(" ") + l : l);
                if (ins.section(QLatin1Char(' '), 0, 0)
                        .compare(QLatin1String("retfie"), Qt::CaseInsensitive) == 0)
                    retfies.push_back({&s, s.OneLine ? 0 : i + 1});
            }
            break;
        default:
            break;
        }
    });
    m_onInterrupt = firstOn != nullptr;
    if (!m_onInterrupt && !defHand && !defLHand)
        return true;

    const bool hasInterrupts = dev.Registers.contains(QStringLiteral("INTCON")) &&
                               dev.Bits.contains(QStringLiteral("GIE"));
    auto noInterrupts = [&](const TStmt *s, const QString &what) {
        diag.Report(343, s->Pos, {what, dev.Name});
    };
    if (!hasInterrupts) {
        if (firstOn)
            noInterrupts(firstOn, QStringLiteral("ON INTERRUPT"));
        if (defHand)
            noInterrupts(defHand, QStringLiteral("DEFINE INTHAND"));
        if (defLHand)
            noInterrupts(defLHand, QStringLiteral("DEFINE INTLHAND"));
        return false;
    }
    if (defHand && firstOn)
        diag.Report(345, firstOn->Pos);
    if (defLHand && core != TCore::Core16)
        diag.Report(346, defLHand->Pos);
    else if (defLHand && !defHand && !firstOn)
        diag.Report(349, defLHand->Pos);

    // An INTHAND/INTLHAND label: a BASIC label, or one written in inline assembler.
    auto handLabel = [&](const TStmt *d) {
        const QString name =
            d->Text.trimmed().section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
        if (asmLabels.contains(name))
            return name;
        if (name.isEmpty()) {
            diag.Report(344, d->Pos, {d->Name, QStringLiteral("\"\"")});
            return QString();
        }
        return m_cg.LabelName(name, d->Pos);
    };
    if (defHand && diag.ErrorCount() == before)
        m_intHand = handLabel(defHand);
    if (defLHand && diag.ErrorCount() == before)
        m_intLHand = handLabel(defLHand);

    // A bare retfie in a 14-bit handler leaves W, STATUS, PCLATH and FSR as the
    // handler left them: velc saved them at the vector and INT_RETURN puts them back.
    if (defHand && core == TCore::Core14)
        for (const auto &r : retfies) {
            TPos p = r.first->Pos;
            p.Line += r.second;
            diag.Report(348, p);
        }
    if (diag.ErrorCount() != before)
        return false;

    // RAM every bank reaches: the vector runs whatever bank the program had selected.
    auto take = [&](const QString &name, int bytes, const QString &what, const TStmt *at) {
        const int a = m_cg.TakeSharedRam(bytes);
        if (a < 0) {
            diag.Report(347, at->Pos, {what});
            return false;
        }
        m_equ << QStringLiteral("%1 EQU 0x%2").arg(name).arg(a, 2, 16, QLatin1Char('0'));
        return true;
    };
    bool ok = true;
    if (m_onInterrupt) {
        ok = take(Flag, 1, QStringLiteral("ON INTERRUPT's pending flag"), firstOn);
        m_splitPause = pauses;
        if (ok && m_splitPause)
            ok = take(PauseLeft, 2, QStringLiteral("PAUSE's count"), firstOn) &&
                 take(PauseKept, 2, QStringLiteral("PAUSE's count"), firstOn);
    }
    if (ok && !m_intHand.isEmpty() && core == TCore::Core14)
        for (const char *n : {"V?ISW", "V?ISS", "V?ISP", "V?ISF"})
            if (!(ok = take(QString::fromLatin1(n), 1,
                            QStringLiteral("the interrupt's saved registers"), defHand)))
                break;
    if (ok && !m_intLHand.isEmpty())
        for (const char *n : {"V?LSW", "V?LSS", "V?LSB"})
            if (!(ok = take(QString::fromLatin1(n), 1,
                            QStringLiteral("the low-priority interrupt's saved registers"),
                            defLHand)))
                break;
    return ok;
}

void TInterrupts::Check() {
    // btfsc/call with the page selected first, so that the skip covers the call.
    if (m_cg.Device().Core == TCore::Core16) {
        m_cg.Emit(QStringLiteral("\tbtfsc %1, 0, ACCESS").arg(Flag));
        m_cg.Emit(QStringLiteral("\tcall %1").arg(m_handler));
        m_cg.ForgetBank(); // the handler may leave any BSR
        return;
    }
    // 14-bit cores: bank 0 on both paths (RESUME returns with bank 0 selected).
    m_cg.Bank0();
    if (MultiPage())
        m_cg.Emit(QStringLiteral("\tpagesel %1").arg(m_handler));
    m_cg.Emit(QStringLiteral("\tbtfsc %1, 0").arg(Flag));
    m_cg.Emit(QStringLiteral("\tcall %1").arg(m_handler));
    // The statements' local jumps count on PCLATH holding their own page.
    if (MultiPage())
        m_cg.Emit(QStringLiteral("\tpagesel $"));
}

void TInterrupts::BeforeStatement(const TStmt &s) {
    if (m_handler.isEmpty() || !m_enabled || StatementUsesDiv32(s))
        return;
    Check();
}

void TInterrupts::AtLoopEnd() {
    if (!m_handler.isEmpty() && m_enabled)
        Check();
}

void TInterrupts::AtLabel(const TStmt &s) {
    if (!m_targets.contains(s.Name.toUpper()))
        return;
    if (m_enabled)
        m_cg.Diag().Report(340, s.Pos, {s.Name});
    // Taken: the handler's own code (and what it calls) sees no pending interrupt,
    // GIE being off until RESUME.
    m_cg.Emit(QStringLiteral("\tbcf %1, 0%2").arg(Flag, Access()));
    if (m_splitPause)
        CopyCount(PauseLeft, PauseKept);
}

void TInterrupts::CopyCount(const QString &from, const QString &to) {
    for (const QString &i : {QString(), QStringLiteral(" + 1")}) {
        m_cg.Emit(QStringLiteral("\tmovf %1%2, W%3").arg(from, i, Access()));
        m_cg.Emit(QStringLiteral("\tmovwf %1%2%3").arg(to, i, Access()));
    }
}

void TInterrupts::SetRegion(const TStmt &s) {
    if (s.Text.isEmpty() || s.Text.compare(QLatin1String("INTERRUPT"), Qt::CaseInsensitive) == 0)
        m_enabled = s.Kind == TStmtKind::Enable;
}

bool TInterrupts::Lower(const TStmt &s) {
    TDiagnostics &diag = m_cg.Diag();
    const TCore core = m_cg.Device().Core;
    if (s.Kind == TStmtKind::OnInterrupt) {
        if (s.Labels.isEmpty())
            return false;
        const QString h = m_cg.LabelName(s.Labels[0], s.Pos);
        if (h.isEmpty())
            return false;
        m_handler = h;
        return true;
    }
    // RESUME {label}
    if (!m_onInterrupt) {
        diag.Report(341, s.Pos);
        return false;
    }
    if (m_enabled) {
        diag.Report(342, s.Pos);
        return false;
    }
    QString target;
    if (!s.Labels.isEmpty()) {
        target = m_cg.LabelName(s.Labels[0], s.Pos);
        if (target.isEmpty())
            return false;
    }
    if (m_splitPause)
        CopyCount(PauseKept, PauseLeft);
    // retfie ends the interrupt on every core (gpsim, too, masks interrupts until
    // one); the enhanced core's retfie also loads its shadow registers, saved when
    // the hardware interrupt came in the middle of some statement: only BSR matters
    // between statements, and it is set to bank 0 there first.
    const int bsrShad = m_cg.Device().Registers.value(QStringLiteral("BSR_SHAD"), -1);
    auto shadowBank0 = [&]() {
        if (core != TCore::Core14E)
            return;
        m_cg.SelectBank(bsrShad);
        m_cg.Op(QStringLiteral("clrf"), QStringLiteral("BSR_SHAD"), bsrShad);
    };
    if (target.isEmpty()) {
        // Back after the statement the check stood behind, bank 0 selected.
        if (core == TCore::Core14)
            m_cg.Bank0();
        shadowBank0();
        m_cg.Emit(QStringLiteral("\tretfie"));
        m_cg.ForgetBank();
        return true;
    }
    // RESUME label: the check's return address becomes the label's (the enhanced
    // core and PIC18 write the top of their stack). The 14-bit core cannot: a call
    // to a retfie comes back just before the jump, and the check's return address
    // stays behind on its stack, a ring of eight that needs no emptying.
    if (core == TCore::Core14) {
        const QString end = m_cg.NewLabel();
        m_cg.Bank0();
        if (MultiPage())
            m_cg.Emit(QStringLiteral("\tpagesel %1").arg(end));
        m_cg.Emit(QStringLiteral("\tcall %1").arg(end));
        m_cg.Goto(target);
        m_cg.EmitLabel(end);
        m_cg.Emit(QStringLiteral("\tretfie"));
        m_cg.ForgetBank();
        return true;
    }
    const QStringList tos =
        core == TCore::Core16
            ? QStringList{QStringLiteral("TOSL"), QStringLiteral("TOSH"), QStringLiteral("TOSU")}
            : QStringList{QStringLiteral("TOSL"), QStringLiteral("TOSH")};
    const QStringList part = {QStringLiteral("low"), QStringLiteral("high"),
                              QStringLiteral("upper")};
    for (int i = 0; i < tos.size(); ++i) {
        const int addr = m_cg.Device().Registers.value(tos[i], -1);
        m_cg.SelectBank(addr);
        // gpasm's high() of a code address on the enhanced core carries bit 7 (the
        // FSR's view of program memory); the stack takes the address alone.
        m_cg.Emit(core == TCore::Core14E && i == 1
                      ? QStringLiteral("\tmovlw (high (%1)) & 0x7F").arg(target)
                      : QStringLiteral("\tmovlw %1 (%2)").arg(part[i], target));
        m_cg.Op(QStringLiteral("movwf"), tos[i], addr);
    }
    shadowBank0();
    m_cg.Emit(QStringLiteral("\tretfie"));
    m_cg.ForgetBank();
    return true;
}

bool TInterrupts::LowerPause(const TStmt &s) {
    if (s.Kind != TStmtKind::Pause || m_handler.isEmpty() || !m_enabled || s.Args.empty() ||
        !s.Args[0])
        return false;
    if (!m_cg.EvalTo(*s.Args[0], QStringLiteral("V?R0"), 2))
        return true;
    const bool pic18 = m_cg.Device().Core == TCore::Core16;
    const QString start = QStringLiteral("V?PauseI"), more = QStringLiteral("V?PauseIa");
    if (!m_cg.Runtime().HasRoutine(start)) {
        // As V?Pause, with the count in V?IPC (the handler's own statements use the
        // system registers) and a return after each millisecond when an interrupt is
        // pending. A pass per ms: clrwdt, delay, count - 1 (4), zero test (4), flag
        // test (2), jump back (2); the first pass from the call: the copy and the
        // tests before it (10), the jump (2), the last pass's end (9).
        const long perMs = std::lround(m_cg.Runtime().CyclesPerUs() * 1000.0);
        QStringList a;
        auto op = [&](const QString &mn, const QString &args = QString()) {
            a << (args.isEmpty() ? QStringLiteral("\t") + mn
                                 : QStringLiteral("\t%1 %2").arg(mn, args));
        };
        TExactDelay delay(a, pic18, QStringLiteral("V?PauseI"));
        op(QStringLiteral("movf"), QStringLiteral("V?R0, W"));
        op(QStringLiteral("movwf"), PauseLeft);
        op(QStringLiteral("movf"), QStringLiteral("V?R0 + 1, W"));
        op(QStringLiteral("movwf"), PauseLeft + QStringLiteral(" + 1"));
        op(QStringLiteral("movf"), PauseLeft + QStringLiteral(", W"));
        op(QStringLiteral("iorwf"), PauseLeft + QStringLiteral(" + 1, W"));
        op(QStringLiteral("btfsc"), QStringLiteral("STATUS, Z"));
        op(QStringLiteral("return"));
        delay.Emit(perMs - 21);
        op(QStringLiteral("goto"), QStringLiteral("V?PauseIb"));
        a << more;
        op(QStringLiteral("clrwdt"));
        delay.Emit(perMs - 13);
        a << QStringLiteral("V?PauseIb");
        op(QStringLiteral("movlw"), QStringLiteral("0x01"));
        op(QStringLiteral("subwf"), PauseLeft + QStringLiteral(", F"));
        op(QStringLiteral("btfss"), QStringLiteral("STATUS, C"));
        op(QStringLiteral("decf"), PauseLeft + QStringLiteral(" + 1, F"));
        op(QStringLiteral("movf"), PauseLeft + QStringLiteral(", W"));
        op(QStringLiteral("iorwf"), PauseLeft + QStringLiteral(" + 1, W"));
        op(QStringLiteral("btfsc"), QStringLiteral("STATUS, Z"));
        op(QStringLiteral("return"));
        op(QStringLiteral("btfsc"), Flag + QStringLiteral(", 0"));
        op(QStringLiteral("return"));
        op(QStringLiteral("goto"), more);
        m_cg.Runtime().AddRoutine(start, a);
    }
    m_cg.Call(start);
    // Back from the routine: run a pending handler, go on while ms are left.
    const QString loop = m_cg.NewLabel(), done = m_cg.NewLabel();
    m_cg.EmitLabel(loop);
    Check();
    m_cg.Bank0();
    m_cg.Emit(QStringLiteral("\tmovf %1, W%2").arg(PauseLeft, Access()));
    m_cg.Emit(QStringLiteral("\tiorwf %1 + 1, W%2").arg(PauseLeft, Access()));
    if (MultiPage())
        m_cg.Emit(QStringLiteral("\tpagesel %1").arg(done));
    m_cg.Emit(QStringLiteral("\tbtfsc STATUS, Z"));
    m_cg.Emit(QStringLiteral("\tgoto %1").arg(done));
    m_cg.Call(more);
    m_cg.Goto(loop);
    m_cg.EmitLabel(done);
    return true;
}

QStringList TInterrupts::Vectors() const {
    QStringList a;
    if (!m_onInterrupt && m_intHand.isEmpty() && m_intLHand.isEmpty())
        return a;
    const TCore core = m_cg.Device().Core;
    auto org = [&](int at) { a << QStringLiteral("\torg 0x%1").arg(at, 4, 16, QLatin1Char('0')); };
    const QString pending = core == TCore::Core16 ? QStringLiteral("\tbsf %1, 0, ACCESS").arg(Flag)
                                                  : QStringLiteral("\tbsf %1, 0").arg(Flag);
    if (core != TCore::Core16) {
        org(4);
        if (m_onInterrupt) {
            a << pending << QStringLiteral("\treturn"); // GIE stays off until RESUME
            return a;
        }
        if (core == TCore::Core14) {
            // W first (shared RAM: any bank), STATUS nibble-swapped (swapf changes no
            // flag), then bank 0 for the rest.
            a << QStringLiteral("\tmovwf V?ISW") << QStringLiteral("\tswapf STATUS, W")
              << QStringLiteral("\tclrf STATUS") << QStringLiteral("\tmovwf V?ISS")
              << QStringLiteral("\tmovf PCLATH, W") << QStringLiteral("\tmovwf V?ISP")
              << QStringLiteral("\tmovf FSR, W") << QStringLiteral("\tmovwf V?ISF");
        } else {
            a << QStringLiteral("\tmovlb 0"); // the core saved the context itself
        }
        if (MultiPage())
            a << QStringLiteral("\tpagesel %1").arg(m_intHand);
        a << QStringLiteral("\tgoto %1").arg(m_intHand);
        return a;
    }
    // PIC18: high priority (and every interrupt with IPEN = 0) at 0x0008, low at 0x0018.
    org(8);
    if (m_onInterrupt)
        a << pending << QStringLiteral("\treturn");
    else
        a << QStringLiteral("\tgoto %1").arg(m_intHand);
    org(0x18);
    if (!m_intLHand.isEmpty())
        a << QStringLiteral("\tmovwf V?LSW, ACCESS") << QStringLiteral("\tmovff STATUS, V?LSS")
          << QStringLiteral("\tmovff BSR, V?LSB") << QStringLiteral("\tgoto %1").arg(m_intLHand);
    else if (m_onInterrupt)
        a << pending << QStringLiteral("\treturn");
    else
        a << QStringLiteral("\tgoto %1").arg(m_intHand);
    return a;
}

QStringList TInterrupts::Declarations() const {
    QStringList a = m_equ;
    const TCore core = m_cg.Device().Core;
    if (!m_intHand.isEmpty()) {
        a << QStringLiteral("INT_RETURN macro");
        switch (core) {
        case TCore::Core14:
            a << QStringLiteral("\tmovf V?ISF, W") << QStringLiteral("\tmovwf FSR")
              << QStringLiteral("\tmovf V?ISP, W") << QStringLiteral("\tmovwf PCLATH")
              << QStringLiteral("\tswapf V?ISS, W") << QStringLiteral("\tmovwf STATUS")
              << QStringLiteral("\tswapf V?ISW, F") << QStringLiteral("\tswapf V?ISW, W")
              << QStringLiteral("\tretfie");
            break;
        case TCore::Core14E:
            a << QStringLiteral("\tretfie");
            break;
        case TCore::Core16:
            a << QStringLiteral("\tretfie FAST");
            break;
        }
        a << QStringLiteral("\tendm");
    }
    if (!m_intLHand.isEmpty())
        a << QStringLiteral("INTL_RETURN macro") << QStringLiteral("\tmovff V?LSB, BSR")
          << QStringLiteral("\tmovf V?LSW, W, ACCESS") << QStringLiteral("\tmovff V?LSS, STATUS")
          << QStringLiteral("\tretfie") << QStringLiteral("\tendm");
    return a;
}

} // namespace velc
