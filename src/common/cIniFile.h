#pragma once
// INI files with the Windows profile rules: sections and keys are matched without
// regard to case, blanks around keys and values are dropped, ";" starts a comment
// line, keys are listed in file order. Writing updates the file in place, keeping
// the order and the comments of what was already there. Saving is atomic.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace velmar {

class TIniFile {
public:
    explicit TIniFile(const QString &fileName); // reads the file if it exists
    QString FileName() const { return m_fileName; }
    bool Exists() const { return m_exists; } // the file was there when read

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSections() const;                      // file order
    QStringList ReadSection(const QString &section) const; // key names, file order
    QList<QPair<QString, QString>> ReadSectionValues(const QString &section) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);
    // Writes the file atomically with CRLF line ends unless it used LF.
    // false when it could not be written.
    bool UpdateFile();

    // Parses text as if it were the file's content (tests, in-memory use).
    void SetText(const QString &text);
    QString Text() const;

private:
    struct Entry {
        QString key; // empty for comment/blank lines
        QString value;
        QString raw; // the line as read, for comments and blanks
    };
    struct Section {
        QString name;
        QString header; // the header line as read
        QList<Entry> entries;
    };
    int findSection(const QString &name) const;
    static int findKey(const Section &s, const QString &key);

    QString m_fileName;
    bool m_exists = false;
    bool m_crlf = true;
    QList<Entry> m_preamble; // lines before the first section
    QList<Section> m_sections;
};

} // namespace velmar
