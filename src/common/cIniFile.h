#pragma once
// INI files with the Windows profile rules: sections and keys are matched without
// regard to case, blanks around keys and values are dropped, ";" starts a comment
// line, keys are listed in file order. Writing updates the file in place, keeping
// the order and the comments of what was already there. Saving is atomic.
#include <QString>
#include <QStringList>
#include <QList>
#include <QPair>

class TIniFile {
public:
    explicit TIniFile(const QString &fileName); // reads the file if it exists
    QString FileName() const { return m_fileName; }
    bool Exists() const; // the file was there when read

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSections() const;                    // file order
    QStringList ReadSection(const QString &section) const; // key names, file order
    QList<QPair<QString, QString>> ReadSectionValues(const QString &section) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);
    // Writes the file (atomically). false when it could not be written.
    bool UpdateFile();

private:
    struct Line { QString text; };
    struct Entry { QString key; QString value; QString raw; bool isKey = false; };
    struct Section { QString name; QList<Entry> entries; };
    int findSection(const QString &name) const;
    int findKey(const Section &s, const QString &key) const;

    QString m_fileName;
    bool m_exists = false;
    QStringList m_preamble;      // lines before the first section
    QList<Section> m_sections;
};
