#pragma once
// The file stack of the front end: the main file and its INCLUDE files, read as
// bytes (Windows code pages: every byte is one Latin-1 character; CRLF or LF line
// ends). It hands the parser logical lines: code lines (with their `_`
// continuation lines joined, comments cut off), and raw blocks that go to the
// assembler as written (ASM ... ENDASM, `@` lines, #CONFIG ... #ENDCONFIG).
// Conditional compilation (#DEFINE, #UNDEFINE, #IFDEF, #IFNDEF, #ELSE, #ENDIF)
// is resolved here; lines of an inactive part never reach the parser.
#include "cDiagnostics.h"
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <deque>
#include <string_view>
#include <vector>

namespace velc {

// One physical line's code part (comment and continuation mark cut off). `Text`
// points into the file's bytes, which live as long as the reader.
struct TSegment {
    std::string_view Text;
    const char *LineStart = nullptr; // column 1 of the physical line
    int Line = 0;
};

struct TSourceLine {
    enum TKind {
        Code,       // Segments: the line and its continuation lines
        Asm,        // Raw: the lines between ASM and ENDASM
        At,         // Raw[0]: the text after "@"
        Config,     // Raw: the lines between #CONFIG and #ENDCONFIG
        Header,     // Raw: the lines between #HEADER and #ENDHEADER
        IncludeEnd, // an INCLUDE file ended; the including line goes on
    } Kind = Code;
    int File = 0;
    int Line = 0; // the first physical line
    std::vector<TSegment> Segments;
    QStringList Raw;
};

class TSourceReader {
public:
    // `files` receives each file's full path as it is opened (index = TPos::File).
    // `processor` is the value of __PROCESSOR__ in #IF ("16F628A"); when empty it is
    // taken from a predefined name of the form __16F628A.
    TSourceReader(QStringList &files, TDiagnostics &diag, const QStringList &includeFolders,
                  const QSet<QString> &predefined, const QString &processor = QString());

    bool OpenMain(const QString &path);
    // The next logical line; false at the end of the main file.
    bool Next(TSourceLine &line);
    // Looks `name` up (beside the including file, beside the main file, then in the
    // include folders, letter case ignored) and continues in it. Reports and returns
    // false when it is not found or cannot be included.
    bool Include(const QString &name, const TPos &where);
    // The path an INCLUDE name resolves to from the file `fromFile`, or "".
    QString FindInclude(const QString &name, int fromFile) const;

private:
    struct TOpenFile {
        int Index = 0;
        const QByteArray *Bytes = nullptr;
        qsizetype Pos = 0;
        int Line = 0;
    };
    struct TCond {
        enum { On, Off, Locked } State;
        int File, Line;
        QString Word;
    };
    // The next physical line of the top file; false at its end.
    bool PhysicalLine(std::string_view &text, int &lineNo);
    bool Active() const;
    // Handles a "#..." line; false when it is not a conditional directive.
    bool Directive(std::string_view code, int lineNo);
    void ReadRaw(TSourceLine &line, TSourceLine::TKind kind, int startLine, const char *endWord);
    // The condition of #IF: comparisons of names, numbers and strings, DEFINED(name),
    // NOT, AND, OR and parentheses. False with `why` when it cannot be read.
    bool Condition(std::string_view text, bool &result, QString &why) const;

    QStringList &m_files;
    TDiagnostics &m_diag;
    QStringList m_includeFolders;
    QHash<QString, QString> m_defined; // #DEFINE name -> its value text (may be empty)
    std::deque<QByteArray> m_keep;     // every file's bytes stay alive for the tokens
    std::vector<TOpenFile> m_stack;
    std::vector<TCond> m_cond;
};

// Cuts a comment (' or ; outside a string) off a code line.
std::string_view CodePart(std::string_view line);

} // namespace velc
