/*
 * Tests TPicASM, a one-line parser that finds the target device in an assembler line, given by
 * either a PROCESSOR statement or an include of a device file. ParseLine sets Successful, Kind and
 * DeviceText, or records errors, and one parser is reused line after line.
 */
#include "PicASM.h"

#include <gtest/gtest.h>
using namespace quillpad;

namespace {

TEST(PicASM, DeviceStatements) {
    struct Case {
        const char *line;
        TPicASMKind kind;
        const char *device;
    };
    // Keywords ignore case, and leading blanks and anything after the device are ignored. Spaces
    // inside a processor name are joined ("16 F877A" gives "16F877A"). A quoted include keeps its
    // quotes, while an angle-bracket include gives only the text between the brackets.
    const Case cases[] = {
        {"PROCESSOR 16F628A", TPicASMKind::Processor, "16F628A"},
        {"  processor pic18f4550 ; target", TPicASMKind::Processor, "pic18f4550"},
        {"PROCESSOR 16 F877A", TPicASMKind::Processor, "16F877A"},
        {"processor 12", TPicASMKind::Processor, "12"},
        {"#include \"p16f628a.inc\"", TPicASMKind::DeviceInclude, "\"p16f628a.inc\""},
        {"INCLUDE <p16f628a.inc>", TPicASMKind::DeviceInclude, "p16f628a.inc"},
        {"\t#INCLUDE <P18F4550.INC> extra words", TPicASMKind::DeviceInclude, "P18F4550.INC"},
        {"include <12f675.inc>", TPicASMKind::DeviceInclude, "12f675.inc"},
    };
    TPicASM p;
    for (const Case &c : cases) {
        p.ParseLine(c.line);
        EXPECT_TRUE(p.Successful()) << c.line;
        EXPECT_EQ(p.Kind(), c.kind) << c.line;
        EXPECT_EQ(p.DeviceText(), c.device) << c.line;
    }
}

TEST(PicASM, LinesThatNameNoDevice) {
    // A line that starts with neither PROCESSOR nor an include, whether commented, empty or
    // "#includ", gives errInvalidProcessorType. PROCESSOR without a name gives errInvalidDevice.
    // An include without brackets or with an unclosed quote gives errInvalidDeviceAsInclude. An
    // unclosed angle bracket reports the expected symbol Greater.
    const std::pair<const char *, int> cases[] = {
        {"list p=16F628A", TPicASM::errInvalidProcessorType},
        {"; PROCESSOR 16F628A", TPicASM::errInvalidProcessorType},
        {"", TPicASM::errInvalidProcessorType},
        {"PROCESSOR", TPicASM::errInvalidDevice},
        {"#include p16f628a.inc", TPicASM::errInvalidDeviceAsInclude},
        {"#include \"p16f628a.inc", TPicASM::errInvalidDeviceAsInclude},
        {"#includ <x>", TPicASM::errInvalidProcessorType},
        {"INCLUDE <p16f628a.inc", PicASMSym::Greater},
        {"#define X 1", TPicASM::errInvalidProcessorType},
    };
    TPicASM p;
    for (auto [line, err] : cases) {
        p.ParseLine(line);
        ASSERT_FALSE(p.Successful()) << line;
        EXPECT_EQ(p.Errors().front().Number, err) << line;
    }
    // Symbol numbers give the symbol that was expected, NoSym gives "not expected", and named
    // error numbers give their own text.
    EXPECT_EQ(p.ErrorText(PicASMSym::Greater), "\">\" expected");
    EXPECT_EQ(p.ErrorText(PicASMSym::HashINCLUDE), "\"#INCLUDE\" expected");
    EXPECT_EQ(p.ErrorText(PicASMSym::NoSym), "not expected");
    EXPECT_EQ(p.ErrorText(TPicASM::errInvalidDevice), "invalid Device");
    // A parser is reused line after line: a failed line leaves no stale device.
    p.ParseLine("PROCESSOR 16F84A");
    p.ParseLine("nop");
    EXPECT_EQ(p.Kind(), TPicASMKind::None);
    EXPECT_TRUE(p.DeviceText().empty());
}

} // namespace
