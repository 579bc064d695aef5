#include "cDefines.h"

namespace velc {

bool ParseDefineNumber(const QString &text, long long &value) {
    QString t = text.trimmed();
    // a comment after the value
    for (const QChar c : {QLatin1Char('\''), QLatin1Char(';')}) {
        const int at = t.indexOf(c);
        if (at >= 0)
            t = t.left(at).trimmed();
    }
    if (t.isEmpty())
        return false;
    int base = 10;
    QString digits = t;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        digits = t.mid(1);
    } else if (t.startsWith(QLatin1Char('%'))) {
        base = 2;
        digits = t.mid(1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits = t.mid(2);
    } else if (t.endsWith(QLatin1Char('h'), Qt::CaseInsensitive)) {
        base = 16;
        digits = t.chopped(1);
    }
    if (digits.isEmpty())
        return false;
    bool ok = false;
    const long long v = digits.toLongLong(&ok, base);
    if (!ok || digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+')))
        return false;
    value = v;
    return true;
}

void TDefines::Collect(const TProgram &program) {
    m_map.clear();
    Walk(program.Statements);
}

void TDefines::Walk(const TBody &body) {
    for (const TStmtPtr &s : body) {
        if (s->Kind == TStmtKind::Define)
            m_map.insert(s->Name.toUpper(), s.get());
        for (const TBody &b : s->Bodies)
            Walk(b);
        Walk(s->Else);
    }
}

QString TDefines::Text(const QString &name) const {
    const TStmt *s = Find(name);
    return s ? s->Text.trimmed() : QString();
}

bool TDefines::Number(const QString &name, long long &value, bool *bad) const {
    if (bad)
        *bad = false;
    const TStmt *s = Find(name);
    if (!s)
        return false;
    long long v = 0;
    if (!ParseDefineNumber(s->Text, v)) {
        if (bad)
            *bad = true;
        return false;
    }
    value = v;
    return true;
}

} // namespace velc
