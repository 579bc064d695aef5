#pragma once
// THint: the fixed table of command words, their parameter texts and help
// topics behind the editor's syntax pop-up and F1 help. Window-free: the
// pop-up shows HintText() and opens HelpTopic().
#include <QString>
#include <QStringList>
#include <vector>

namespace quillpad {

struct THintEntry {
    QString Keyword; // lower case; preprocessor words keep their '#'
    QString HelpTopic;
    QStringList Params; // the parameter text split at '#', each trimmed
};

class THint {
public:
    THint();

    // Splits a parameter text at every '#' into trimmed parameters; an empty
    // or blank text gives none.
    static QStringList SplitParams(const QString &text);

    // Finds the entry of the word (letter case ignored). True only when the
    // entry has parameters; then HintText() is the joined parameters. The
    // remembered topic is cleared first and set on success.
    bool HintLookup(const QString &word);
    // The same, but true for every entry found.
    bool HelpLookup(const QString &word);

    QString HintText() const { return m_hintText; }
    QString HelpTopic() const { return m_topic; }

    const THintEntry *Find(const QString &word) const;
    const std::vector<THintEntry> &Entries() const { return m_entries; }

private:
    std::vector<THintEntry> m_entries; // sorted by keyword
    QString m_hintText;
    QString m_topic;
};

} // namespace quillpad
