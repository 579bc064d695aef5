#include "PicASM.h"

using namespace PicASMSym;

namespace {
inline bool IdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}
inline bool IdentCont(char c) {
    return IdentStart(c) || (c >= '0' && c <= '9');
}
inline char Up(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

bool EqUpper(std::string_view s, const char *kw) {
    std::size_t i = 0;
    for (; i < s.size(); ++i)
        if (kw[i] == 0 || Up(s[i]) != kw[i])
            return false;
    return kw[i] == 0;
}
} // namespace

void TPicASMScanner::Get(TCocoToken &t) {
    for (;;) {
        while (fCh != 0 && static_cast<unsigned char>(fCh) <= 32)
            NextCh();
        if (fCh == ';') {
            while (fCh != 0 && fCh != '\r' && fCh != '\n')
                NextCh();
            continue;
        }
        break;
    }
    BeginToken(t);
    if (fCh == 0) {
        t.Kind = EOF_;
    } else if (IdentStart(fCh)) {
        do
            NextCh();
        while (IdentCont(fCh));
        EndToken(t);
        const std::string_view w = fBuffer.Text().substr(t.Pos, t.Len);
        t.Kind = EqUpper(w, "INCLUDE")     ? INCLUDE
                 : EqUpper(w, "PROCESSOR") ? PROCESSOR
                                           : TokenIdentifier;
        return;
    } else if (fCh >= '0' && fCh <= '9') {
        do
            NextCh();
        while (fCh >= '0' && fCh <= '9');
        t.Kind = TokenInteger;
    } else if (fCh == '"') {
        NextCh();
        t.Kind = TokenString;
        for (;;) {
            if (fCh == '"') {
                NextCh();
                break;
            }
            if (fCh == 0 || fCh == '\r' || fCh == '\n') {
                t.Kind = NoSym;
                break;
            }
            NextCh();
        }
    } else if (fCh == '#') {
        NextCh();
        static const char kRest[] = "INCLUDE";
        int i = 0;
        while (kRest[i] != 0 && fCh == kRest[i]) {
            NextCh();
            ++i;
        }
        t.Kind = kRest[i] == 0 ? HashINCLUDE : NoSym;
    } else if (fCh == '<') {
        NextCh();
        t.Kind = Less;
    } else if (fCh == '>') {
        NextCh();
        t.Kind = Greater;
    } else {
        NextCh();
        t.Kind = NoSym;
    }
    EndToken(t);
}

TPicASM::TPicASM() : TCocoParserBase(fScan) {
    fErrors.reserve(8);
}

std::string TPicASM::ErrorText(int n) const {
    static const char *const kTexts[] = {
        "EOF expected",         "TokenIdentifier expected", "TokenInteger expected",
        "TokenString expected", "\"PROCESSOR\" expected",   "\"#INCLUDE\" expected",
        "\"INCLUDE\" expected", "\"<\" expected",           "\">\" expected",
        "not expected",         "invalid ProcessorType",    "invalid DeviceAsInclude",
        "invalid Device",
    };
    if (n >= 0 && n <= errInvalidDevice)
        return kTexts[n];
    return "error " + std::to_string(n);
}

void TPicASM::ParseLine(std::string_view line) {
    fScan.Buffer().Assign(line);
    Parse();
}

void TPicASM::Parse() {
    fKind = TPicASMKind::None;
    fDevice.clear();
    ResetParser();
    ProcessorType();
}

void TPicASM::ProcessorType() {
    if (fLa.Kind == PROCESSOR) {
        Get();
        Device();
        fKind = TPicASMKind::Processor;
    } else if (fLa.Kind == HashINCLUDE || fLa.Kind == INCLUDE) {
        Get();
        DeviceAsInclude();
        fKind = TPicASMKind::DeviceInclude;
    } else {
        SynError(errInvalidProcessorType);
    }
}

void TPicASM::DeviceAsInclude() {
    if (fLa.Kind == Less) {
        Get();
        Device();
        Expect(Greater);
    } else if (fLa.Kind == TokenString) {
        Get();
        fDevice.assign(fScan.TokenText(fT));
    } else {
        SynError(errInvalidDeviceAsInclude);
    }
}

void TPicASM::Device() {
    if (fLa.Kind == TokenInteger) {
        Get();
        fDevice.assign(fScan.TokenText(fT));
        if (fLa.Kind == TokenIdentifier) {
            Get();
            fDevice.append(fScan.TokenText(fT));
        }
    } else if (fLa.Kind == TokenIdentifier) {
        Get();
        fDevice.assign(fScan.TokenText(fT));
    } else {
        SynError(errInvalidDevice);
    }
}
