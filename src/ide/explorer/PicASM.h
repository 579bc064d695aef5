#pragma once
// TPicASM: recognises the statement of an assembler source that names the
// target microcontroller: "PROCESSOR <device>" or an include of the device's
// definition file ("#include"/"INCLUDE" with <...> or "..."). Only the first
// statement of the buffer is considered; the caller parses one line at a time.
#include "CocoBase.h"

namespace quillpad {

namespace PicASMSym {
enum : int {
    EOF_ = 0,
    TokenIdentifier = 1,
    TokenInteger = 2,
    TokenString = 3,
    PROCESSOR = 4,
    HashINCLUDE = 5,
    INCLUDE = 6,
    Less = 7,
    Greater = 8,
    NoSym = 9,
    MaxT = 9,
};
}

class TPicASMScanner : public TCocoScannerBase {
public:
    void Get(TCocoToken &token) override;
};

enum class TPicASMKind : std::uint8_t { None, Processor, DeviceInclude };

class TPicASM : public TCocoParserBase {
public:
    TPicASM();

    TCocoBuffer &Buffer() { return m_scan.Buffer(); }
    void Parse();
    // Convenience: parse one line on its own.
    void ParseLine(std::string_view line);

    TPicASMKind Kind() const { return m_kind; }
    // The device as written: the processor name or the include file name
    // (with its quotes when written as a string).
    const std::string &DeviceText() const { return m_device; }

    std::string ErrorText(int number) const override;
    enum : int {
        errInvalidProcessorType = PicASMSym::MaxT + 1,
        errInvalidDeviceAsInclude,
        errInvalidDevice
    };

private:
    void ProcessorType();
    void DeviceAsInclude();
    void Device();

    TPicASMScanner m_scan;
    TPicASMKind m_kind = TPicASMKind::None;
    std::string m_device;
};

} // namespace quillpad
