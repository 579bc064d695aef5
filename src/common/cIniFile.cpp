/*
 * Holds an INI file in memory without losing its layout. Lines before the first section form the
 * preamble. Each section keeps its header line as written, and each of its lines as an Entry with
 * the raw text plus a key and value when it has '='. Section and key lookups ignore letter case
 * and take the first match. On output only keyed lines are rebuilt as key=value, and comments and
 * blank lines come back verbatim. UpdateFile writes the text back with the file's line ending
 * through QSaveFile.
 */
#include "cIniFile.h"

#include <QFile>
#include <QSaveFile>

namespace velmar {

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName) {
    QFile f(fileName);
    if (!fileName.isEmpty() && f.open(QIODevice::ReadOnly)) {
        m_exists = true;
        const QByteArray data = f.readAll();
        // CRLF is chosen when the file has any CRLF, or has no newline at all, as in an empty or
        // one-line file.
        m_crlf = data.contains("\r\n") || !data.contains('\n');
        SetText(QString::fromUtf8(data));
    }
}

void TIniFile::SetText(const QString &text) {
    m_preamble.clear();
    m_sections.clear();
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    // The newline at the end of a file leaves an empty last item. Dropping it keeps a rewrite from
    // adding a blank line.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        // For "[ Main ] ; note" the name is "Main", and the whole line is kept as the header.
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.contains(QLatin1Char(']'))) {
            Section s;
            s.name = trimmed.mid(1, trimmed.indexOf(QLatin1Char(']')) - 1).trimmed();
            s.header = line;
            m_sections.append(s);
            continue;
        }
        Entry e;
        e.raw = line;
        const int eq = line.indexOf(QLatin1Char('='));
        // Blank lines, ';' comments and lines without '=' keep an empty key and are written back
        // raw. "a = b" gives the key "a" and the value "b".
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char(';')) && eq >= 0) {
            e.key = line.left(eq).trimmed();
            e.value = line.mid(eq + 1).trimmed();
        }
        (m_sections.isEmpty() ? m_preamble : m_sections.back().entries).append(e);
    }
}

QString TIniFile::Text() const {
    const QString nl = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString out;
    for (const Entry &e : m_preamble)
        out += e.raw + nl;
    for (const Section &s : m_sections) {
        out += s.header + nl;
        for (const Entry &e : s.entries)
            out += (e.key.isEmpty() ? e.raw : e.key + QLatin1Char('=') + e.value) + nl;
    }
    return out;
}

int TIniFile::findSection(const QString &name) const {
    const QString n = name.trimmed();
    for (int i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TIniFile::findKey(const Section &s, const QString &key) {
    const QString k = key.trimmed();
    for (int i = 0; i < s.entries.size(); ++i)
        if (!s.entries[i].key.isEmpty() && s.entries[i].key.compare(k, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const {
    const int si = findSection(section);
    if (si < 0)
        return def;
    const int ki = findKey(m_sections[si], key);
    return ki < 0 ? def : m_sections[si].entries[ki].value;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const {
    const QString s = ReadString(section, key, QString()).trimmed();
    if (s.isEmpty())
        return def;
    bool ok = false;
    int v;
    // "0x1F" and "$1F" both read as 31. A missing, empty or non-numeric value gives def.
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = s.mid(2).toInt(&ok, 16);
    else if (s.startsWith(QLatin1Char('$')))
        v = s.mid(1).toInt(&ok, 16);
    else
        v = s.toInt(&ok, 10);
    return ok ? v : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const {
    // Any non-zero number reads as true. Text such as "yes" is not a number, so it gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString &section) const {
    return findSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const {
    const int si = findSection(section);
    return si >= 0 && findKey(m_sections[si], key) >= 0;
}

QStringList TIniFile::ReadSections() const {
    QStringList out;
    for (const Section &s : m_sections)
        out << s.name;
    return out;
}

QStringList TIniFile::ReadSection(const QString &section) const {
    QStringList out;
    const int si = findSection(section);
    if (si >= 0)
        for (const Entry &e : m_sections[si].entries)
            if (!e.key.isEmpty())
                out << e.key;
    return out;
}

QList<QPair<QString, QString>> TIniFile::ReadSectionValues(const QString &section) const {
    QList<QPair<QString, QString>> out;
    const int si = findSection(section);
    if (si >= 0)
        for (const Entry &e : m_sections[si].entries)
            if (!e.key.isEmpty())
                out.append({e.key, e.value});
    return out;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    int si = findSection(section);
    // A missing section is added at the end, with a header in the form "[name]".
    if (si < 0) {
        Section s;
        s.name = section.trimmed();
        s.header = QLatin1Char('[') + s.name + QLatin1Char(']');
        m_sections.append(s);
        si = m_sections.size() - 1;
    }
    Section &s = m_sections[si];
    const int ki = findKey(s, key);
    if (ki >= 0) {
        // An existing key keeps its position and original spelling; only its value changes.
        s.entries[ki].value = value.trimmed();
        return;
    }
    Entry e;
    e.key = key.trimmed();
    e.value = value.trimmed();
    // New keys go after the section's last key, before trailing blank lines.
    int pos = s.entries.size();
    // For entries [a=1, "", ""] pos becomes 1, so the new key follows a=1 and the blank lines
    // still separate it from the next section.
    while (pos > 0 && s.entries[pos - 1].key.isEmpty() &&
           s.entries[pos - 1].raw.trimmed().isEmpty())
        --pos;
    s.entries.insert(pos, e);
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::EraseSection(const QString &section) {
    const int si = findSection(section);
    // Only the first section with this name is removed.
    if (si >= 0)
        m_sections.removeAt(si);
}

void TIniFile::DeleteKey(const QString &section, const QString &key) {
    const int si = findSection(section);
    if (si < 0)
        return;
    const int ki = findKey(m_sections[si], key);
    if (ki >= 0)
        m_sections[si].entries.removeAt(ki);
}

bool TIniFile::UpdateFile() {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves the old file as it was.
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = Text().toUtf8();
    if (f.write(data) != data.size()) {
        // A short write is discarded instead of being committed.
        f.cancelWriting();
        return false;
    }
    if (!f.commit())
        return false;
    m_exists = true;
    return true;
}

} // namespace velmar
