#include "cSource.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velc {

namespace {
constexpr int MaxIncludeDepth = 16;

bool IsBlank(char c) {
    // Ctrl-Z ends old DOS files; it and the other control characters count as blanks.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == 0x1A;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsIdentChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '?';
}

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
    rest = Trim(rest);
    size_t n = 0;
    while (n < rest.size() && !IsBlank(rest[n]))
        ++n;
    std::string_view w = rest.substr(0, n);
    rest = Trim(rest.substr(n));
    return w;
}

QString Upper(std::string_view s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size())).toUpper();
}
} // namespace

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

TSourceReader::TSourceReader(QStringList &files, TDiagnostics &diag,
                             const QStringList &includeFolders, const QSet<QString> &predefined)
    : m_files(files), m_diag(diag), m_includeFolders(includeFolders) {
    for (const QString &n : predefined)
        m_defined.insert(n.toUpper());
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
    m_stack.push_back({int(m_files.size()) - 1, &m_keep.back(), 0, 0});
    return true;
}

QString TSourceReader::FindInclude(const QString &rawName, int fromFile) const {
    // Programs written on Windows separate folders with backslashes.
    QString name = rawName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(name).isAbsolute())
        return QFileInfo(name).isFile() ? QFileInfo(name).absoluteFilePath() : QString();
    QStringList places;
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
    m_files << found;
    m_keep.push_back(f.readAll());
    m_stack.push_back({int(m_files.size()) - 1, &m_keep.back(), 0, 0});
    return true;
}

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
    if (const void *nul = memchr(start, 0, size_t(len))) {
        const int column = int(static_cast<const char *>(nul) - start) + 1;
        m_diag.Report(102, TPos{f.Index, lineNo, column}, {QString::number(column)});
        text = std::string_view(start, 0);
    }
    return true;
}

bool TSourceReader::Active() const {
    return m_cond.empty() || m_cond.back().State == TCond::On;
}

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
        // Only the defined/undefined tests are read; a #IF part is skipped whole
        // after its error so that its lines do not add errors of their own.
        if (active)
            m_diag.Report(108, pos);
        m_cond.push_back({TCond::Locked, file, lineNo, QStringLiteral("IF")});
    } else if (SameWord(word, "ELSE")) {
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
        if (active) {
            if (name.empty())
                m_diag.Report(106, pos, {Upper(word)});
            else if (SameWord(word, "DEFINE"))
                m_defined.insert(Upper(name));
            else
                m_defined.remove(Upper(name));
        }
    } else if (SameWord(word, "ERROR") || SameWord(word, "WARNING") || SameWord(word, "MSG")) {
        if (active) {
            std::string_view text = Trim(code);
            text.remove_prefix(1 + word.size());
            text = Trim(text);
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                text = text.substr(1, text.size() - 2);
            m_diag.Report(SameWord(word, "ERROR") ? 103 : 104, pos,
                          {QString::fromLatin1(text.data(), qsizetype(text.size()))});
        }
    } else if (SameWord(word, "CONFIG") || SameWord(word, "ENDCONFIG")) {
        return false; // the caller's raw block
    } else if (active) {
        m_diag.Report(107, pos, {QString::fromLatin1(word.data(), qsizetype(word.size()))});
    }
    return true;
}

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
    m_diag.Report(kind == TSourceLine::Asm ? 110 : 111, TPos{m_stack.back().Index, startLine, 1});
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
        if (!Active())
            continue;
        // "@" lines go to the assembler with their own comments.
        const std::string_view whole = Trim(text);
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
            const bool goesOn =
                !t.empty() && t.back() == '_' && (t.size() == 1 || !IsIdentChar(t[t.size() - 2]));
            if (goesOn)
                t.remove_suffix(1);
            else
                t = code;
            line.Segments.push_back({t, lineStart, lineNo});
            if (!goesOn || !PhysicalLine(text, lineNo))
                break;
            lineStart = text.data();
            code = CodePart(text);
        }
        return true;
    }
}

} // namespace velc
