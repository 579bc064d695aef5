#pragma once
// The loader's messages: each dialog's caption, heading, text, details and
// links, in one place for the engine, the window and the console.
#include "cLoaderSetup.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

namespace vxloader {

// One message of the loader: caption, bold heading, text, optional label/value
// lines, the prompt and the links the user picks from.
struct TLoaderDialog {
    QString caption = QStringLiteral("Loader Message");
    QString heading;
    QString text;
    std::vector<std::pair<QString, QString>> details; // e.g. {"Address  :", "$000123"}
    QString prompt;
    QStringList links;
};

namespace LoaderMessages {
TLoaderDialog FileError();
// The port named on the command line does not exist or is no device.
TLoaderDialog MissingPort(const QString &port);
// A port that cannot be opened; says how to get access when permission is
// what is missing.
TLoaderDialog PortAccess(const QString &port);
TLoaderDialog Information(const TTargetProfile &profile);
TLoaderDialog CommsError();
// A written location read back different; links: Cancel.
TLoaderDialog ProgramError(uint32_t address, bool eeprom);
// links: Continue Verifying (0), Cancel (1).
TLoaderDialog VerifyError(uint32_t address, uint16_t read, uint16_t expected, bool eeprom);
TLoaderDialog CodeProtect(int userCodeLimit);
TLoaderDialog DataRange(const QString &deviceName);
// links: Continue programming anyway (0), Cancel (1).
TLoaderDialog SeriesMismatch();
TLoaderDialog NoErase();
// Shown while the engine polls for the bootloader; no links.
TLoaderDialog ResetRequired();
} // namespace LoaderMessages

} // namespace vxloader
