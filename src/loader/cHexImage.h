#pragma once
// The in-memory hex image: the ordered records of one file (or of a read-back),
// their classification into code, EEPROM and skipped configuration, the text
// listings and the word counts.
#include "cHexLine.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vxloader {

class THexImage {
public:
    // Called after each line when loading with progress: (lines done, line count).
    using TLineProgress = std::function<void(int done, int total)>;

    void Clear();
    // Ok, NoFile (image untouched), BadFile (image emptied, name forgotten) or
    // LargeFile (quick check: load stopped early).
    LoaderCodes::TLoadResult LoadFile(const QString &name, bool quickCheck,
                                      const TLineProgress &progress = {});
    // Loads hex text already in memory (no file name involved).
    LoaderCodes::TLoadResult LoadText(std::string_view text, bool quickCheck = false,
                                      const TLineProgress &progress = {});
    // Parses one record text, appends and classifies it; the parse result.
    LoaderCodes::THexResult AddRecord(std::string_view text);
    // Completes words the file gives only in part (a record starting at an odd
    // address, an odd byte count, a word split between two records): a byte
    // given by another record is taken from there, a byte given nowhere takes
    // the erased value of the family (0x3FFF per 14-bit word, 0xFF per byte).
    // Loading does this once the whole file is read.
    void SettlePartialWords();
    // The last load failed because the file holds no data record at all.
    bool LastLoadHadNoCode() const { return m_noCode; }

    // Milliseconds after which the quick check calls a file large (25). Tests set
    // it below zero to take the large-file path on any machine.
    void SetQuickCheckLimit(int ms) { m_quickLimitMs = ms; }

    const QString &FileName() const { return m_fileName; }
    void ForgetFileName() { m_fileName.clear(); }
    bool Is14Bit() const { return m_flag14; }
    void SetIs14Bit(bool on) { m_flag14 = on; }
    uint16_t AddressRegion() const { return m_region; }

    int LineCount() const { return static_cast<int>(m_lines.size()); }
    const THexLine &Line(int i) const { return *m_lines[static_cast<size_t>(i)]; }
    // Appends a line as it is (used by the read-back image).
    void AppendLine(std::unique_ptr<THexLine> line) { m_lines.push_back(std::move(line)); }

    int CodeWordCount() const;
    int DataWordCount() const;
    void CodeListing(QStringList &list) const;
    void DataListing(QStringList &list) const;

    // Read-back images. code: words from address 0; eeprom: bytes from 0.
    void BuildReadBack14(const std::vector<uint16_t> &code, const std::vector<uint8_t> &eeprom);
    void BuildReadBack16(const std::vector<uint16_t> &code, const std::vector<uint8_t> &eeprom);

private:
    void classify(THexLine &line);
    LoaderCodes::TLoadResult loadLines(std::string_view text, bool quickCheck,
                                       const TLineProgress &progress);

    std::vector<std::unique_ptr<THexLine>> m_lines;
    QString m_fileName;
    bool m_flag14 = true;
    uint16_t m_region = 0;
    int m_quickLimitMs = 25;
    bool m_noCode = false;
};

} // namespace vxloader
