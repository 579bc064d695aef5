#include "cGpsimPty.h"

#include <cstdio>

namespace chipsim {

bool StartGpsimOnPty(TGpsimChip &chip, const TGpsimChipConfig &config, TSimPty &pty,
                     unsigned baud) {
    std::string error;
    if (!chip.Load(config, error)) {
        std::fprintf(stderr, "chipsim: %s\n", error.c_str());
        return false;
    }
    chip.SetBaudSource([&pty] { return pty.HostBaud(); });
    // What the chip sends while nobody reads is lost, as on a wire.
    chip.SetOutput([&pty](uint8_t b) { pty.WriteNow(&b, 1); });
    if (!pty.Start(baud, [&chip](const uint8_t *in, size_t n) { chip.Send(in, n); })) {
        std::fprintf(stderr, "chipsim: cannot open a pseudo-terminal\n");
        return false;
    }
    chip.Start();
    return true;
}

} // namespace chipsim
