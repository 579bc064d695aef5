/*
 * Turns the parsed program into indented text, one line per statement, with nested bodies below
 * their statement. DumpProgram hands the top-level body to DumpBody, which calls DumpStmt for each
 * statement. DumpStmt formats the statement's own fields and recurses into nested bodies at a
 * greater depth, while expressions go through DumpExpr in prefix form using OpName's spellings.
 * Missing expressions and arguments print as "-", so each line keeps its shape even when a slot is
 * empty.
 */
#include "cAst.h"

namespace velc {

namespace {
// Gives each TOp a fixed spelling; the "?" after the switch covers values outside the enum. Unary
// minus prints as "neg", so it stays distinct from "-" for subtraction.
const char *OpName(TOp op) {
    switch (op) {
    case TOp::None:
        return "?";
    case TOp::Neg:
        return "neg";
    case TOp::BitNot:
        return "~";
    case TOp::Not:
        return "not";
    case TOp::Abs:
        return "abs";
    case TOp::Sqr:
        return "sqr";
    case TOp::Ncd:
        return "ncd";
    case TOp::Dcd:
        return "dcd";
    case TOp::Mul:
        return "*";
    case TOp::MulHigh:
        return "**";
    case TOp::MulMid:
        return "*/";
    case TOp::Div:
        return "/";
    case TOp::Mod:
        return "//";
    case TOp::Add:
        return "+";
    case TOp::Sub:
        return "-";
    case TOp::Shl:
        return "<<";
    case TOp::Shr:
        return ">>";
    case TOp::Min:
        return "min";
    case TOp::Max:
        return "max";
    case TOp::Dig:
        return "dig";
    case TOp::Rev:
        return "rev";
    case TOp::BitAnd:
        return "&";
    case TOp::BitOr:
        return "|";
    case TOp::BitXor:
        return "^";
    case TOp::BitAndNot:
        return "&/";
    case TOp::BitOrNot:
        return "|/";
    case TOp::BitXorNot:
        return "^/";
    case TOp::Eq:
        return "=";
    case TOp::Ne:
        return "<>";
    case TOp::Lt:
        return "<";
    case TOp::Gt:
        return ">";
    case TOp::Le:
        return "<=";
    case TOp::Ge:
        return ">=";
    case TOp::And:
        return "and";
    case TOp::Or:
        return "or";
    case TOp::Xor:
        return "xor";
    case TOp::Div32:
        return "div32";
    }
    return "?";
}

// A null pointer prints as "-", so optional parts such as a missing condition can be printed.
QString E(const TExprPtr &e) {
    return e ? DumpExpr(*e) : QStringLiteral("-");
}

// words, when given, marks which items get a "WORD " prefix, and items past its end stay unmarked.
// Example: {1, 300} with {false, true} gives "[1, WORD 300]".
QString List(const std::vector<TExprPtr> &list, const std::vector<bool> *words = nullptr) {
    QStringList parts;
    for (size_t i = 0; i < list.size(); ++i)
        parts << ((words && i < words->size() && (*words)[i]) ? QStringLiteral("WORD ")
                                                              : QString()) +
                     E(list[i]);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The lines are wrapped in quotes but not escaped, so a quote inside a line is printed as it is.
QString Quoted(const QStringList &lines) {
    QStringList q;
    for (const QString &l : lines)
        q << QLatin1Char('"') + l + QLatin1Char('"');
    return QLatin1Char('[') + q.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The prefix is "I" when the item's Prefix text is non-empty (the text itself is not shown), then
// "S" when signed, with the digit count only when non-zero. Example: a signed HEX item with 4
// digits and a Prefix gives "ISHEX4 x".
QString Item(const TIoItem &it) {
    const QString digits = it.Digits ? QString::number(it.Digits) : QString();
    const QString pre = it.Prefix.isEmpty() ? QString() : QStringLiteral("I");
    const QString sign = it.Signed ? QStringLiteral("S") : QString();
    switch (it.Kind) {
    case TItemKind::Value: // SHIFTOUT's take a bit count
        return E(it.Expr) + (it.Count ? QStringLiteral("\\") + E(it.Count) : QString());
    case TItemKind::String:
        return QLatin1Char('"') + it.Text + QLatin1Char('"');
    case TItemKind::Dec:
        return pre + sign + QStringLiteral("DEC") + digits + QLatin1Char(' ') + E(it.Expr);
    case TItemKind::Hex:
        return pre + sign + QStringLiteral("HEX") + digits + QLatin1Char(' ') + E(it.Expr);
    case TItemKind::Bin:
        return pre + sign + QStringLiteral("BIN") + digits + QLatin1Char(' ') + E(it.Expr);
    case TItemKind::Str:
        // Count and End are each added after a backslash only when set. So a STR item with only an
        // end value gives "STR buf\end", which looks the same as one with only a count.
        return QStringLiteral("STR ") + E(it.Expr) +
               (it.Count ? QStringLiteral("\\") + E(it.Count) : QString()) +
               (it.End ? QStringLiteral("\\") + E(it.End) : QString());
    case TItemKind::Rep:
        return QStringLiteral("REP ") + E(it.Expr) + QStringLiteral("\\") + E(it.Count);
    case TItemKind::Wait:
        return QStringLiteral("WAIT(\"") + it.Text + QStringLiteral("\")");
    case TItemKind::WaitStr:
        return QStringLiteral("WAITSTR ") + E(it.Expr) +
               (it.Count ? QStringLiteral("\\") + E(it.Count) : QString());
    case TItemKind::Skip:
        return QStringLiteral("SKIP ") + E(it.Count);
    }
    return QString();
}

QString Items(const std::vector<TIoItem> &items) {
    QStringList parts;
    for (const TIoItem &it : items)
        parts << Item(it);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Each CASE test is printed as "IS op value", as "low TO high" for a range, or as a plain value,
// joined with commas. Example: "IS < 5, 7 TO 9, 12".
QString CaseTests(const TCase &c) {
    QStringList parts;
    for (const TCaseTest &t : c.Tests) {
        if (t.Kind == TCaseTest::Is)
            parts << QStringLiteral("IS %1 %2").arg(QLatin1String(OpName(t.Op)), E(t.Low));
        else if (t.Kind == TCaseTest::Range)
            parts << QStringLiteral("%1 TO %2").arg(E(t.Low), E(t.High));
        else
            parts << E(t.Low);
    }
    return parts.join(QStringLiteral(", "));
}

// Declared ahead because DumpStmt and DumpBody call each other.
void DumpBody(const TBody &body, int depth, QStringList &out);

void DumpStmt(const TStmt &s, int depth, QStringList &out) {
    // Each depth level indents two spaces.
    const QString ind(depth * 2, QLatin1Char(' '));
    auto line = [&](const QString &text) { out << ind + text; };
    // arg(i) gives "-" for an index past Args, so fixed-format lines always have all their fields.
    auto arg = [&](size_t i) { return i < s.Args.size() ? E(s.Args[i]) : QStringLiteral("-"); };
    switch (s.Kind) {
    case TStmtKind::Var: {
        QString t = QStringLiteral("Var ") + s.Name;
        if (!s.TypeName.isEmpty())
            t += QLatin1Char(' ') + s.TypeName;
        if (!s.Args.empty())
            t += QStringLiteral(" [") + arg(0) + QLatin1Char(']');
        if (s.Alias)
            t += QStringLiteral(" = ") + E(s.Alias);
        for (const QString &m : s.Modifiers)
            t += QLatin1Char(' ') + m;
        line(t);
        return;
    }
    case TStmtKind::Con:
        line(QStringLiteral("Con %1 %2").arg(s.Name, arg(0)));
        return;
    case TStmtKind::Symbol:
        line(QStringLiteral("Symbol %1 %2").arg(s.Name, arg(0)));
        return;
    case TStmtKind::Define:
        line(QStringLiteral("Define %1 \"%2\"").arg(s.Name, s.Text));
        return;
    case TStmtKind::Label:
        line(QStringLiteral("Label ") + s.Name);
        return;
    case TStmtKind::Assign:
        line(QStringLiteral("Assign %1 %2").arg(arg(0), arg(1)));
        return;
    case TStmtKind::Goto:
        line(QStringLiteral("Goto ") + s.Labels.value(0));
        return;
    case TStmtKind::Gosub:
        line(QStringLiteral("Gosub ") + s.Labels.value(0));
        return;
    case TStmtKind::Return:
        line(QStringLiteral("Return"));
        return;
    case TStmtKind::If:
        // Branch i pairs Bodies[i] with Conds[i]. The first prints as Then and the rest as ElseIf,
        // with their bodies two levels deeper than the If line; a body without a condition shows
        // "-".
        line(s.OneLine ? QStringLiteral("If oneline") : QStringLiteral("If"));
        for (size_t i = 0; i < s.Bodies.size(); ++i) {
            out << ind + (i == 0 ? QStringLiteral("  Then ") : QStringLiteral("  ElseIf ")) +
                       (i < s.Conds.size() ? E(s.Conds[i]) : QStringLiteral("-"));
            DumpBody(s.Bodies[i], depth + 2, out);
        }
        if (!s.Else.empty()) {
            out << ind + QStringLiteral("  Else");
            DumpBody(s.Else, depth + 2, out);
        }
        return;
    case TStmtKind::For: {
        // Args hold the variable, start and end, then an optional step that is shown only when a
        // fourth, non-null entry exists.
        QString t = QStringLiteral("For %1 %2 %3").arg(arg(0), arg(1), arg(2));
        if (s.Args.size() > 3 && s.Args[3])
            t += QStringLiteral(" step ") + arg(3);
        if (!s.NextName.isEmpty())
            t += QStringLiteral(" next ") + s.NextName;
        line(t);
        if (!s.Bodies.empty())
            DumpBody(s.Bodies[0], depth + 1, out);
        return;
    }
    case TStmtKind::While:
        line(QStringLiteral("While ") + (s.Conds.empty() ? QStringLiteral("-") : E(s.Conds[0])));
        if (!s.Bodies.empty())
            DumpBody(s.Bodies[0], depth + 1, out);
        return;
    case TStmtKind::DoLoop: {
        QString t = QStringLiteral("Do");
        // A Do without a condition prints just "Do". Otherwise pre or post tells where the test is
        // made, and until or while tells how it is read.
        if (!s.Conds.empty() && s.Conds[0])
            t += QStringLiteral(" %1 %2 %3")
                     .arg(s.PreTest ? QStringLiteral("pre") : QStringLiteral("post"),
                          s.Until ? QStringLiteral("until") : QStringLiteral("while"),
                          E(s.Conds[0]));
        line(t);
        if (!s.Bodies.empty())
            DumpBody(s.Bodies[0], depth + 1, out);
        return;
    }
    case TStmtKind::Repeat:
        line(QStringLiteral("Repeat until ") +
             (s.Conds.empty() ? QStringLiteral("-") : E(s.Conds[0])));
        if (!s.Bodies.empty())
            DumpBody(s.Bodies[0], depth + 1, out);
        return;
    case TStmtKind::Select:
        line(QStringLiteral("Select ") + arg(0));
        // Cases and Bodies are paired by index, and a case with no matching body prints without
        // one.
        for (size_t i = 0; i < s.Cases.size(); ++i) {
            out << ind + QStringLiteral("  Case ") + CaseTests(s.Cases[i]);
            if (i < s.Bodies.size())
                DumpBody(s.Bodies[i], depth + 2, out);
        }
        if (!s.Else.empty()) {
            out << ind + QStringLiteral("  CaseElse");
            DumpBody(s.Else, depth + 2, out);
        }
        return;
    case TStmtKind::Exit:
        line(QStringLiteral("Exit"));
        return;
    case TStmtKind::Branch:
        // Labels are listed in order, and Long chooses the BranchL spelling.
        line(QStringLiteral("%1 %2 [%3]")
                 .arg(s.Long ? QStringLiteral("BranchL") : QStringLiteral("Branch"), arg(0),
                      s.Labels.join(QStringLiteral(", "))));
        return;
    case TStmtKind::OnGoto:
        line(QStringLiteral("%1 %2 [%3]")
                 .arg(s.Gosub ? QStringLiteral("OnGosub") : QStringLiteral("OnGoto"), arg(0),
                      s.Labels.join(QStringLiteral(", "))));
        return;
    case TStmtKind::Lookup:
        line(QStringLiteral("%1 %2 %3 -> %4")
                 .arg(s.Long ? QStringLiteral("Lookup2") : QStringLiteral("Lookup"), arg(0),
                      List(s.List), arg(1)));
        return;
    case TStmtKind::Lookdown:
        // Text, when non-empty, sits between the value and the list, followed by a space.
        line(QStringLiteral("%1 %2 %3%4 -> %5")
                 .arg(s.Long ? QStringLiteral("Lookdown2") : QStringLiteral("Lookdown"), arg(0),
                      s.Text.isEmpty() ? QString() : s.Text + QLatin1Char(' '), List(s.List),
                      arg(1)));
        return;
    case TStmtKind::End:
        line(QStringLiteral("End"));
        return;
    case TStmtKind::Stop:
        line(QStringLiteral("Stop"));
        return;
    case TStmtKind::High:
        line(QStringLiteral("High ") + arg(0));
        return;
    case TStmtKind::Low:
        line(QStringLiteral("Low ") + arg(0));
        return;
    case TStmtKind::Toggle:
        line(QStringLiteral("Toggle ") + arg(0));
        return;
    case TStmtKind::Input:
        line(QStringLiteral("Input ") + arg(0));
        return;
    case TStmtKind::Output:
        line(QStringLiteral("Output ") + arg(0));
        return;
    case TStmtKind::Pause:
        line(QStringLiteral("Pause ") + arg(0));
        return;
    case TStmtKind::PauseUs:
        line(QStringLiteral("PauseUs ") + arg(0));
        return;
    case TStmtKind::Nap:
        line(QStringLiteral("Nap ") + arg(0));
        return;
    case TStmtKind::Sleep:
        line(QStringLiteral("Sleep ") + arg(0));
        return;
    case TStmtKind::ClearWdt:
        line(QStringLiteral("ClearWdt"));
        return;
    case TStmtKind::Swap:
        line(QStringLiteral("Swap %1 %2").arg(arg(0), arg(1)));
        return;
    case TStmtKind::Clear:
        line(QStringLiteral("Clear"));
        return;
    case TStmtKind::Read:
        // WORD marks a word-sized access, and the destination of Read follows "->".
        line(QStringLiteral("Read %1 %2-> %3")
                 .arg(arg(0), s.Word ? QStringLiteral("WORD ") : QString(), arg(1)));
        return;
    case TStmtKind::Write:
        line(QStringLiteral("Write %1 %2%3")
                 .arg(arg(0), s.Word ? QStringLiteral("WORD ") : QString(), arg(1)));
        return;
    case TStmtKind::Data:
    case TStmtKind::Eeprom:
        // A name, when present, comes first. The location is Args[0] after "@", and WordItems
        // marks the word-sized entries of the list.
        line(QStringLiteral("%1%2 @%3 %4")
                 .arg(s.Name.isEmpty() ? QString() : s.Name + QLatin1Char(' '),
                      s.Kind == TStmtKind::Data ? QStringLiteral("Data") : QStringLiteral("Eeprom"),
                      arg(0), List(s.List, &s.WordItems)));
        return;
    case TStmtKind::HserOut:
        line(QStringLiteral("HserOut ") + Items(s.Items));
        return;
    case TStmtKind::ShiftOut:
    case TStmtKind::SerOut: {
        QStringList args;
        for (size_t i = 0; i < s.Args.size(); ++i)
            args << arg(i);
        // Name carries the statement's own spelling, so SHIFTOUT and SEROUT share this form. The
        // argument group and its space disappear when there are no arguments.
        line(s.Name + QLatin1Char(' ') +
             (args.isEmpty() ? QString() : args.join(QStringLiteral(", ")) + QLatin1Char(' ')) +
             Items(s.Items));
        return;
    }
    case TStmtKind::LcdOut:
        line(QStringLiteral("LcdOut ") + Items(s.Items));
        return;
    case TStmtKind::OwOut:
    case TStmtKind::OwIn:
    case TStmtKind::I2cWrite:
    case TStmtKind::I2cRead: {
        QStringList args;
        for (size_t i = 0; i < s.Args.size(); ++i)
            args << (s.Args[i] ? arg(i) : QStringLiteral("-"));
        line(s.Name + QLatin1Char(' ') + args.join(QStringLiteral(", ")) + QLatin1Char(' ') +
             Items(s.Items) +
             (s.Labels.isEmpty() ? QString() : QStringLiteral(" -> ") + s.Labels.value(0)));
        return;
    }
    case TStmtKind::HserIn: {
        QString t = QStringLiteral("HserIn");
        if (!s.ParityLabel.isEmpty())
            t += QStringLiteral(" parity ") + s.ParityLabel;
        // The timeout is shown only when Args[0] is set, together with the first label.
        if (!s.Args.empty() && s.Args[0])
            t += QStringLiteral(" timeout %1 %2").arg(arg(0), s.Labels.value(0));
        line(t + QLatin1Char(' ') + Items(s.Items));
        return;
    }
    case TStmtKind::SerIn:
    case TStmtKind::ShiftIn: {
        QString t = s.Name;
        if (!s.ParityLabel.isEmpty())
            t += QStringLiteral(" parity ") + s.ParityLabel;
        for (size_t i = 0; i < s.Args.size(); ++i)
            t += QLatin1Char(' ') + (s.Args[i] ? arg(i) : QStringLiteral("-"));
        if (!s.Labels.isEmpty())
            t += QStringLiteral(" label ") + s.Labels.value(0);
        if (!s.List.empty())
            t += QStringLiteral(" qualifiers ") + List(s.List, nullptr);
        line(t + QLatin1Char(' ') + Items(s.Items));
        return;
    }
    case TStmtKind::Asm:
        // OneLine separates the single-line "@" form from an ASM block.
        line((s.OneLine ? QStringLiteral("@ ") : QStringLiteral("Asm ")) + Quoted(s.AsmLines));
        return;
    case TStmtKind::Config:
        line(QStringLiteral("Config ") + Quoted(s.AsmLines));
        return;
    case TStmtKind::OnDebug:
        line(QStringLiteral("OnDebug ") + s.Labels.value(0));
        return;
    case TStmtKind::DebugResume:
        line(QStringLiteral("DebugResume") +
             (s.Labels.isEmpty() ? QString() : QLatin1Char(' ') + s.Labels.value(0)));
        return;
    case TStmtKind::Enable:
    case TStmtKind::Disable:
        line((s.Kind == TStmtKind::Enable ? QStringLiteral("Enable") : QStringLiteral("Disable")) +
             (s.Text.isEmpty() ? QString() : QLatin1Char(' ') + s.Text));
        return;
    case TStmtKind::Unsupported:
        line(QStringLiteral("Unsupported ") + s.Name);
        return;
    case TStmtKind::Pulse: {
        QStringList args;
        for (size_t i = 0; i < s.Args.size(); ++i)
            args << arg(i);
        // Arguments, then the list, then every label, all joined with commas into one line.
        if (!s.List.empty())
            args << List(s.List, nullptr);
        args << s.Labels;
        line(s.Name + QLatin1Char(' ') + args.join(QStringLiteral(", ")));
        return;
    }
    case TStmtKind::OnInterrupt:
        line(QStringLiteral("OnInterrupt ") + s.Labels.value(0));
        return;
    case TStmtKind::Resume:
        line(QStringLiteral("Resume") +
             (s.Labels.isEmpty() ? QString() : QLatin1Char(' ') + s.Labels.value(0)));
        return;
    }
}

// Each statement pointer is dereferenced, so a body must hold no null entries. Every statement of
// a body is dumped at the same depth.
void DumpBody(const TBody &body, int depth, QStringList &out) {
    for (const TStmtPtr &s : body)
        DumpStmt(*s, depth, out);
}
} // namespace

// Prefix form: Index as "(idx base index)", Member as "(. base field)", Unary as "(op x)" and
// Binary as "(op a b)". Example: a + b * 2 gives "(+ a (* b 2))".
QString DumpExpr(const TExpr &e) {
    switch (e.Kind) {
    case TExprKind::Number:
        // Numbers print in decimal, however they were written in the source.
        return QString::number(e.Value);
    case TExprKind::String:
        // String text is not escaped.
        return QLatin1Char('"') + e.Text + QLatin1Char('"');
    case TExprKind::Name:
        return e.Text;
    case TExprKind::Index:
        return QStringLiteral("(idx %1 %2)").arg(E(e.Args.at(0)), E(e.Args.at(1)));
    case TExprKind::Member:
        return QStringLiteral("(. %1 %2)").arg(E(e.Args.at(0)), e.Text);
    case TExprKind::Unary:
        return QStringLiteral("(%1 %2)").arg(QLatin1String(OpName(e.Op)), E(e.Args.at(0)));
    case TExprKind::Binary:
        return QStringLiteral("(%1 %2 %3)")
            .arg(QLatin1String(OpName(e.Op)), E(e.Args.at(0)), E(e.Args.at(1)));
    }
    return QString();
}

// Lines are joined with "\n" and no trailing newline, so an empty program gives an empty string.
QString DumpProgram(const TProgram &p) {
    QStringList out;
    DumpBody(p.Statements, 0, out);
    return out.join(QLatin1Char('\n'));
}

} // namespace velc
