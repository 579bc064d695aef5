#pragma once
// 16-bit cores (PIC18): byte addresses in two bytes (three from firmware 2.0),
// code in blocks of the size the firmware reports, erased in 64-byte blocks
// just ahead of the writes; EEPROM byte by byte with its echo.
#include "cCoreWriter.h"

namespace vxloader {

class TPic18Writer final : public TCoreWriter {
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
    void sendAddress(uint32_t byteAddress) {
        m_link.SendAddress(byteAddress, m_profile.threeByteAddress);
    }
    bool erase(uint32_t byteAddress);
    bool eraseBlockZero(const std::vector<uint16_t> *map, const std::vector<uint8_t> *used);
    bool readData(uint16_t address, uint8_t &b);
    bool writeData(uint16_t address, uint8_t value, bool &matched);
    bool program();
    bool verify(bool &clean);
    // The image's code by word slot below the user code limit (the first four
    // slots 0x0000 unless the image sets them); outOfRange when code reaches
    // the limit.
    void buildMap(std::vector<uint16_t> &map, std::vector<uint8_t> &used, bool &outOfRange) const;
};

} // namespace vxloader
