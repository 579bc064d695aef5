#pragma once
// 14-bit cores (PIC16): word addresses, one-byte EEPROM addresses. Code goes
// out by record (with up to five resends), four words at a time (with or
// without 32-word row erase) or in relocated 4- or 8-word blocks, as the chip
// table says.
#include "cCoreWriter.h"

namespace vxloader {

class TPic16Writer final : public TCoreWriter {
public:
    using TCoreWriter::TCoreWriter;

    TStepResult CheckImage() override;
    TStepResult Program() override;
    TStepResult Verify(bool &clean) override;
    TStepResult Read(std::vector<uint16_t> &code, std::vector<uint8_t> &data) override;
    void StoreReadBack(THexImage &image, const std::vector<uint16_t> &code,
                       const std::vector<uint8_t> &data) const override;
    TStepResult Erase() override;

private:
    bool erase(uint16_t row);
    bool eraseRowZero();
    bool readCode(uint16_t address, uint16_t &w);
    bool readData(uint8_t address, uint8_t &b);

    bool programRecords();
    bool programFourWord(bool rowErase);
    bool programBlocks(int blockWords);
    bool programEepromRecord(const THexLine &line, bool retries, long long total);
    bool programCodeRecord(const THexLine &line, long long total);
    bool programFourWordRecord(const THexLine &line, long long total);
    bool verify(bool &clean);
    long long programTotal() const;
};

} // namespace vxloader
