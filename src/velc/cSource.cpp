/*
 * Reads program files as logical lines for the compiler. OpenMain pushes the main file onto a
 * stack of open files, and Include pushes another file on top of it. Next takes physical lines
 * from the top file only. It cuts off comments with CodePart, hands lines starting with '#' to
 * Directive, and collects ASM, #CONFIG and #HEADER blocks whole through ReadRaw. Directive keeps a
 * stack of #IF states and the map of #DEFINEd names that TCondReader evaluates conditions against.
 * Every file's bytes stay in m_keep, because the segments Next returns are string_views into those
 * bytes.
 */
#include "cSource.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velc {

namespace {
// Include refuses a file once the stack holds more than 16 entries, so at most the main file plus
// 16 nested includes are open at once.
constexpr int MaxIncludeDepth = 16;

bool IsBlank(char c) {
    // Ctrl-Z ends old DOS files; it and the other control characters count as blanks.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == 0x1A;
}

// A string of blanks alone trims to an empty view.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// '?' counts as part of a name, like letters, digits and '_'.
bool IsIdentChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '?';
}

// Only `s` is case-folded, and only for ASCII letters, so `upper` must already be upper-case; for
// example "endIf" matches "ENDIF".
bool SameWord(std::string_view s, std::string_view upper) {
    if (s.size() != upper.size())
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != upper[i])
            return false;
    }
    return true;
}

// The first word of a directive line after its "#", and the rest.
std::string_view Word(std::string_view &rest) {
    // Leading blanks are skipped first, and `rest` is left trimmed after the word: "  IFDEF  FOO
    // bar" gives "IFDEF" with rest "FOO bar".
    rest = Trim(rest);
    size_t n = 0;
    while (n < rest.size() && !IsBlank(rest[n]))
        ++n;
    std::string_view w = rest.substr(0, n);
    rest = Trim(rest.substr(n));
    return w;
}

// The bytes are taken as Latin-1, so each byte becomes one character before upper-casing.
QString Upper(std::string_view s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size())).toUpper();
}
} // namespace

// Cuts the line at the first ' or ; outside double quotes, so `X = "a;b" ; note` keeps `X = "a;b"
// ` with its trailing blank. Each quote toggles the string state, so after an unbalanced quote the
// rest of the line is kept.
std::string_view CodePart(std::string_view line) {
    bool inString = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"')
            inString = !inString;
        else if (!inString && (c == '\'' || c == ';'))
            return line.substr(0, i);
    }
    return line;
}

// Every predefined name is defined with an empty value. With no processor given, a predefined name
// such as "__16F877" (two underscores, then a digit) supplies it. __PROCESSOR__ gets a quoted
// value, so #IF compares it as a string.
TSourceReader::TSourceReader(QStringList &files, TDiagnostics &diag,
                             const QStringList &includeFolders, const QSet<QString> &predefined,
                             const QString &processor)
    : m_files(files), m_diag(diag), m_includeFolders(includeFolders) {
    QString proc = processor.toUpper();
    for (const QString &n : predefined) {
        m_defined.insert(n.toUpper(), QString());
        if (proc.isEmpty() && n.size() > 3 && n.startsWith(QLatin1String("__")) && n[2].isDigit())
            proc = n.mid(2).toUpper();
    }
    if (!proc.isEmpty())
        m_defined.insert(QStringLiteral("__PROCESSOR__"),
                         QLatin1Char('"') + proc + QLatin1Char('"'));
}

namespace {
// A small reader of #IF conditions over the #DEFINEd names.
struct TCondReader {
    // The condition text being read.
    std::string_view s;
    // Read position in `s`; every reader advances it.
    size_t i = 0;
    // The #DEFINEd names and their values, upper-case keys.
    const QHash<QString, QString> &names;
    // The first failure's message; Fail keeps only the first.
    QString why;

    void Blank() {
        while (i < s.size() && IsBlank(s[i]))
            ++i;
    }
    // The whole run of name characters is compared, so "NOTE" does not match "NOT". On a mismatch
    // only blanks are consumed.
    bool Word(std::string_view upper) {
        Blank();
        size_t n = 0;
        while (i + n < s.size() && IsIdentChar(s[i + n]))
            ++n;
        if (!SameWord(s.substr(i, n), upper))
            return false;
        i += n;
        return true;
    }
    bool Char(char c) {
        Blank();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // A value: a number, a "string" or a name's value; false with `why` when unknown.
    bool Operand(QString &text, bool &isNumber, long long &number) {
        Blank();
        // A quoted string is upper-cased, so string comparisons ignore letter case; there is no
        // escape for a quote inside it.
        if (i < s.size() && s[i] == '"') {
            const size_t end = s.find('"', i + 1);
            if (end == std::string_view::npos)
                return Fail(QStringLiteral("a string without its closing quote"));
            text = QString::fromLatin1(s.data() + i + 1, qsizetype(end - i - 1)).toUpper();
            i = end + 1;
            isNumber = false;
            return true;
        }
        size_t n = 0;
        // '$' and '%' are taken into the word so that hex and binary numbers read as one token.
        while (i + n < s.size() && (IsIdentChar(s[i + n]) || s[i + n] == '$' || s[i + n] == '%'))
            ++n;
        if (n == 0)
            return Fail(QStringLiteral("a value expected"));
        const QString word = QString::fromLatin1(s.data() + i, qsizetype(n)).toUpper();
        i += n;
        // "$1F" reads as 31 and "%101" as 5; anything not fully valid in its radix fails.
        if (word[0].isDigit() || word[0] == QLatin1Char('$') || word[0] == QLatin1Char('%')) {
            bool ok = false;
            number = word[0] == QLatin1Char('$')   ? word.mid(1).toLongLong(&ok, 16)
                     : word[0] == QLatin1Char('%') ? word.mid(1).toLongLong(&ok, 2)
                                                   : word.toLongLong(&ok, 10);
            if (!ok)
                return Fail(QStringLiteral("bad number ") + word);
            isNumber = true;
            return true;
        }
        // A name stands for its value, which an inner reader parses as one operand. Anything after
        // that operand in the value is ignored.
        if (!names.contains(word))
            return Fail(word + QStringLiteral(" is not #DEFINEd"));
        TCondReader inner{std::string_view(), 0, names, QString()};
        const QByteArray value = names.value(word).toLatin1();
        inner.s = std::string_view(value.constData(), size_t(value.size()));
        // A name defined with no value yields an empty string, so a bare `#IF FOO` is false for
        // it; DEFINED(FOO) tests presence.
        if (inner.s.empty()) {
            text.clear();
            isNumber = false;
            return true;
        }
        const bool ok = inner.Operand(text, isNumber, number);
        if (!ok)
            return Fail(word + QStringLiteral(" has no value to compare"));
        return true;
    }
    // Always returns false, so it can end a `||` chain, as in Primary.
    bool Fail(const QString &w) {
        if (why.isEmpty())
            why = w;
        return false;
    }
    bool Primary(bool &r) {
        if (Char('(')) {
            if (!Or(r))
                return false;
            return Char(')') || Fail(QStringLiteral("')' expected"));
        }
        const size_t save = i;
        // DEFINED accepts its name with or without parentheses, and the name is looked up
        // upper-cased.
        if (Word("DEFINED")) {
            const bool paren = Char('(');
            Blank();
            size_t n = 0;
            while (i + n < s.size() && IsIdentChar(s[i + n]))
                ++n;
            if (n == 0)
                return Fail(QStringLiteral("a name expected after DEFINED"));
            r = names.contains(QString::fromLatin1(s.data() + i, qsizetype(n)).toUpper());
            i += n;
            return !paren || Char(')') || Fail(QStringLiteral("')' expected"));
        }
        // Back to where DEFINED was tried, so the operand is read from the same place.
        i = save;
        QString lt, rt;
        bool ln = false, rn = false;
        long long lv = 0, rv = 0;
        if (!Operand(lt, ln, lv))
            return false;
        Blank();
        std::string_view op;
        // Two-character operators come before their one-character prefixes, so "<=" is not read as
        // "<" followed by a value starting with "=".
        for (std::string_view o : {"<>", "!=", "<=", ">=", "==", "=", "<", ">"})
            if (s.substr(i, o.size()) == o) {
                op = o;
                break;
            }
        // A lone operand is true when it is a nonzero number or a non-empty string.
        if (op.empty()) {
            r = ln ? lv != 0 : !lt.isEmpty();
            return true;
        }
        i += op.size();
        if (!Operand(rt, rn, rv))
            return false;
        // Both sides must be numbers or both strings; "1" and 1 do not compare.
        if (ln != rn)
            return Fail(QStringLiteral("a number compared with a string"));
        // Strings were upper-cased when read, so this ordering is case-insensitive.
        const int c = ln ? (lv < rv ? -1 : lv > rv ? 1 : 0) : lt.compare(rt);
        if (op == "=" || op == "==")
            r = c == 0;
        else if (op == "<>" || op == "!=")
            r = c != 0;
        else if (op == "<")
            r = c < 0;
        else if (op == ">")
            r = c > 0;
        else if (op == "<=")
            r = c <= 0;
        else
            r = c >= 0;
        return true;
    }
    // Right-recursive, so "NOT NOT X" is X.
    bool Not(bool &r) {
        if (Word("NOT")) {
            if (!Not(r))
                return false;
            r = !r;
            return true;
        }
        return Primary(r);
    }
    // AND binds tighter than OR and XOR. Both sides are always parsed and evaluated, so an error
    // on the right fails the whole condition even when the left is false.
    bool And(bool &r) {
        if (!Not(r))
            return false;
        while (Word("AND")) {
            bool b = false;
            if (!Not(b))
                return false;
            r = r && b;
        }
        return true;
    }
    // OR and XOR share one precedence and associate left to right: A OR B XOR C is (A OR B) XOR C.
    bool Or(bool &r) {
        if (!And(r))
            return false;
        for (;;) {
            bool b = false;
            if (Word("OR")) {
                if (!And(b))
                    return false;
                r = r || b;
            } else if (Word("XOR")) {
                if (!And(b))
                    return false;
                r = r != b;
            } else {
                return true;
            }
        }
    }
};
} // namespace

bool TSourceReader::Condition(std::string_view text, bool &result, QString &why) const {
    TCondReader r{text, 0, m_defined, QString()};
    if (!r.Or(result)) {
        why = r.why;
        return false;
    }
    r.Blank();
    // The whole text must be consumed; "FOO = 1 junk" fails here after a valid comparison.
    if (r.i != text.size()) {
        why = QStringLiteral("unexpected text after the condition");
        return false;
    }
    return true;
}

bool TSourceReader::OpenMain(const QString &path) {
    const QString full = QFileInfo(path).absoluteFilePath();
    m_files << full;
    QFile f(full);
    if (!f.open(QIODevice::ReadOnly)) {
        m_diag.Report(100, full, 1, {QDir::toNativeSeparators(full)});
        return false;
    }
    m_keep.push_back(f.readAll());
    // Fields: file index, the kept bytes, read offset 0, and line count 0.
    m_stack.push_back({int(m_files.size()) - 1, &m_keep.back(), 0, 0});
    return true;
}

QString TSourceReader::FindInclude(const QString &rawName, int fromFile) const {
    // Programs written on Windows separate folders with backslashes.
    QString name = rawName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An absolute name is used only as given, with no search.
    if (QFileInfo(name).isAbsolute())
        return QFileInfo(name).isFile() ? QFileInfo(name).absoluteFilePath() : QString();
    QStringList places;
    // Search order: the including file's folder, then the main file's folder, then each include
    // folder.
    places << QFileInfo(m_files.value(fromFile)).absolutePath()
           << QFileInfo(m_files.value(0)).absolutePath() << m_includeFolders;
    for (const QString &place : places) {
        const QFileInfo wanted(place + QLatin1Char('/') + name);
        if (wanted.isFile())
            return wanted.absoluteFilePath();
        // The same name in another letter case (the file was written on Windows).
        const QDir folder(wanted.absolutePath());
        const QStringList entries = folder.entryList(QDir::Files);
        for (const QString &entry : entries)
            if (entry.compare(wanted.fileName(), Qt::CaseInsensitive) == 0)
                return QFileInfo(folder.filePath(entry)).absoluteFilePath();
    }
    return QString();
}

bool TSourceReader::Include(const QString &name, const TPos &where) {
    const QString found = FindInclude(name, where.File);
    if (found.isEmpty()) {
        m_diag.Report(101, where, {name});
        return false;
    }
    // m_files holds every file opened so far, closed includes and the main file among them, so any
    // second inclusion of a file is rejected with 112.
    if (m_files.contains(found)) {
        m_diag.Report(112, where, {QDir::toNativeSeparators(found)});
        return false;
    }
    if (int(m_stack.size()) > MaxIncludeDepth) {
        m_diag.Report(113, where);
        return false;
    }
    QFile f(found);
    if (!f.open(QIODevice::ReadOnly)) {
        m_diag.Report(100, where, {QDir::toNativeSeparators(found)});
        return false;
    }
    // The file is recorded only after it opened, so its index equals its position in m_files.
    m_files << found;
    m_keep.push_back(f.readAll());
    m_stack.push_back({int(m_files.size()) - 1, &m_keep.back(), 0, 0});
    return true;
}

// Returns the next line of the top file without its "\n" or a CRLF's "\r", and counts the line. At
// the end it returns false and leaves Line at the last line number.
bool TSourceReader::PhysicalLine(std::string_view &text, int &lineNo) {
    TOpenFile &f = m_stack.back();
    const qsizetype size = f.Bytes->size();
    if (f.Pos >= size)
        return false;
    const char *data = f.Bytes->constData();
    const char *start = data + f.Pos;
    const void *nl = memchr(start, '\n', size_t(size - f.Pos));
    const qsizetype end = nl ? qsizetype(static_cast<const char *>(nl) - data) : size;
    qsizetype len = end - f.Pos;
    f.Pos = nl ? end + 1 : size;
    if (len > 0 && start[len - 1] == '\r')
        --len;
    lineNo = ++f.Line;
    text = std::string_view(start, size_t(len));
    // A NUL byte reports error 102 with its 1-based column ("AB" then NUL gives 3), and the line
    // is read as empty.
    if (const void *nul = memchr(start, 0, size_t(len))) {
        const int column = int(static_cast<const char *>(nul) - start) + 1;
        m_diag.Report(102, TPos{f.Index, lineNo, column}, {QString::number(column)});
        text = std::string_view(start, 0);
    }
    return true;
}

// Only the innermost condition counts. Conditions opened inside an inactive part are pushed
// Locked, so they stay off.
bool TSourceReader::Active() const {
    return m_cond.empty() || m_cond.back().State == TCond::On;
}

// Returns true when the line was taken as a directive, unknown ones included, and false for
// non-'#' lines and for CONFIG/HEADER words, which Next handles.
bool TSourceReader::Directive(std::string_view code, int lineNo) {
    std::string_view rest = Trim(code);
    if (rest.empty() || rest.front() != '#')
        return false;
    rest.remove_prefix(1);
    const std::string_view word = Word(rest);
    const std::string_view name = Word(rest);
    const int file = m_stack.back().Index;
    const TPos pos{file, lineNo, 1};
    const bool active = Active();
    if (SameWord(word, "IFDEF") || SameWord(word, "IFNDEF")) {
        // Pushed even when inactive, so its ENDIF still pairs with it; Locked keeps ELSE from
        // turning it on.
        TCond c{TCond::Locked, file, lineNo, Upper(word)};
        if (active) {
            if (name.empty())
                m_diag.Report(106, pos, {c.Word});
            else
                c.State = (m_defined.contains(Upper(name)) == SameWord(word, "IFDEF")) ? TCond::On
                                                                                       : TCond::Off;
        }
        m_cond.push_back(c);
    } else if (SameWord(word, "IF")) {
        TCond c{TCond::Locked, file, lineNo, QStringLiteral("IF")};
        if (active) {
            // The condition comes from the full code, not from `rest`, because Word has already
            // split a name off `rest`.
            std::string_view cond = Trim(code);
            cond = Trim(cond.substr(1 + word.size()));
            bool value = false;
            QString why;
            // A #IF that cannot be read is skipped whole after its error, so that its
            // lines do not add errors of their own.
            if (!Condition(cond, value, why))
                m_diag.Report(108, pos, {why});
            else
                c.State = value ? TCond::On : TCond::Off;
        }
        m_cond.push_back(c);
    } else if (SameWord(word, "ELSE")) {
        // ELSE toggles On and Off, so a second ELSE toggles back; Locked stays Locked.
        if (m_cond.empty())
            m_diag.Report(105, pos, {QStringLiteral("ELSE")});
        else if (m_cond.back().State != TCond::Locked)
            m_cond.back().State = m_cond.back().State == TCond::On ? TCond::Off : TCond::On;
    } else if (SameWord(word, "ENDIF")) {
        if (m_cond.empty())
            m_diag.Report(105, pos, {QStringLiteral("ENDIF")});
        else
            m_cond.pop_back();
    } else if (SameWord(word, "DEFINE") || SameWord(word, "UNDEFINE")) {
        // The value is the text after the name, as written; a repeated #DEFINE replaces the old
        // value.
        if (active) {
            if (name.empty())
                m_diag.Report(106, pos, {Upper(word)});
            else if (SameWord(word, "DEFINE"))
                m_defined.insert(Upper(name),
                                 QString::fromLatin1(rest.data(), qsizetype(rest.size())));
            else
                m_defined.remove(Upper(name));
        }
    } else if (SameWord(word, "ERROR") || SameWord(word, "WARNING") || SameWord(word, "MSG")) {
        if (active) {
            std::string_view text = Trim(code);
            text.remove_prefix(1 + word.size());
            text = Trim(text);
            // Surrounding quotes are dropped from the message. ERROR reports 103; WARNING and MSG
            // report 104.
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                text = text.substr(1, text.size() - 2);
            m_diag.Report(SameWord(word, "ERROR") ? 103 : 104, pos,
                          {QString::fromLatin1(text.data(), qsizetype(text.size()))});
        }
    } else if (SameWord(word, "CONFIG") || SameWord(word, "ENDCONFIG") ||
               SameWord(word, "HEADER") || SameWord(word, "ENDHEADER")) {
        return false; // the caller's raw block
    } else if (active) {
        m_diag.Report(107, pos, {QString::fromLatin1(word.data(), qsizetype(word.size()))});
    }
    return true;
}

// Reads lines of the top file up to the one whose code part is exactly `endWord`, which is
// dropped. Lines are kept only if the part was active at the start.
void TSourceReader::ReadRaw(TSourceLine &line, TSourceLine::TKind kind, int startLine,
                            const char *endWord) {
    const bool keep = Active();
    std::string_view text;
    int lineNo = 0;
    while (PhysicalLine(text, lineNo)) {
        if (SameWord(Trim(CodePart(text)), endWord)) {
            line.Kind = kind;
            return;
        }
        if (keep)
            line.Raw << QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    // At the file's end without the end word, the missing-end error is reported at the block's
    // first line (118 header, 110 ASM, 111 config). The kind is still set, so the lines read are
    // used.
    if (kind == TSourceLine::Header)
        m_diag.Report(118, TPos{m_stack.back().Index, startLine, 1});
    else
        m_diag.Report(kind == TSourceLine::Asm ? 110 : 111,
                      TPos{m_stack.back().Index, startLine, 1});
    line.Kind = kind;
}

bool TSourceReader::Next(TSourceLine &line) {
    line.Segments.clear();
    line.Raw.clear();
    line.Kind = TSourceLine::Code;
    for (;;) {
        if (m_stack.empty())
            return false;
        std::string_view text;
        int lineNo = 0;
        // At a file's end the file is popped. For an include, IncludeEnd is returned with its last
        // line number. For the main file, each still-open condition reports 109 and false is
        // returned. Conditions opened in an include stay open past its end.
        if (!PhysicalLine(text, lineNo)) {
            const bool main = m_stack.size() == 1;
            if (main) {
                for (const TCond &c : m_cond)
                    m_diag.Report(109, TPos{c.File, c.Line, 1}, {c.Word});
                m_cond.clear();
            }
            line.File = m_stack.back().Index;
            line.Line = m_stack.back().Line;
            m_stack.pop_back();
            if (main)
                return false;
            line.Kind = TSourceLine::IncludeEnd;
            return true;
        }
        line.File = m_stack.back().Index;
        line.Line = lineNo;
        std::string_view code = CodePart(text);
        const std::string_view trimmed = Trim(code);
        // ASM blocks are skipped whole in an inactive part: their lines are no directives.
        if (SameWord(trimmed, "ASM")) {
            ReadRaw(line, TSourceLine::Asm, lineNo, "ENDASM");
            if (Active())
                return true;
            line.Raw.clear();
            line.Kind = TSourceLine::Code;
            continue;
        }
        if (Directive(code, lineNo))
            continue;
        if (SameWord(trimmed, "#CONFIG")) {
            ReadRaw(line, TSourceLine::Config, lineNo, "#ENDCONFIG");
            if (Active())
                return true;
            line.Raw.clear();
            line.Kind = TSourceLine::Code;
            continue;
        }
        if (SameWord(trimmed, "#HEADER")) {
            ReadRaw(line, TSourceLine::Header, lineNo, "#ENDHEADER");
            if (Active())
                return true;
            line.Raw.clear();
            line.Kind = TSourceLine::Code;
            continue;
        }
        // Inactive lines reach this point only after Directive and the raw blocks have had them,
        // so those keep working in skipped parts.
        if (!Active())
            continue;
        // "@" lines go to the assembler with their own comments.
        const std::string_view whole = Trim(text);
        // '@' is tested on the whole line, not the code part, so its ';' comments go on to the
        // assembler.
        if (!whole.empty() && whole.front() == '@') {
            line.Kind = TSourceLine::At;
            const std::string_view after = Trim(whole.substr(1));
            line.Raw << QString::fromLatin1(after.data(), qsizetype(after.size()));
            return true;
        }
        // A line ending in a lone "_" goes on in the next line.
        const char *lineStart = text.data();
        for (;;) {
            std::string_view t = code;
            while (!t.empty() && IsBlank(t.back()))
                t.remove_suffix(1);
            // "_" continues only when it is not the end of a name: "X = A + _" goes on, "X = MY_"
            // does not.
            const bool goesOn =
                !t.empty() && t.back() == '_' && (t.size() == 1 || !IsIdentChar(t[t.size() - 2]));
            if (goesOn)
                t.remove_suffix(1);
            else
                t = code;
            line.Segments.push_back({t, lineStart, lineNo});
            // Continued lines are taken as code without directive or condition checks; a
            // continuation at the file's end just ends the line.
            if (!goesOn || !PhysicalLine(text, lineNo))
                break;
            lineStart = text.data();
            code = CodePart(text);
        }
        return true;
    }
}

} // namespace velc
