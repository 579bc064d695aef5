/*
 * Builds the loader test fixtures. Assemble runs gpasm to produce a hex file. TRig wires a
 * simulated bootloader chip through a recording tap port into a TLoaderEngine. Two helpers flatten
 * a parsed hex image into addressed code words and EEPROM bytes, ready to compare with what
 * reached the chip.
 */
#include "LoaderTestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>

using namespace chipsim;
using namespace vxloader;

// Returns an empty string after printing gpasm's stderr if gpasm times out after 30 s, exits
// abnormally or with a non-zero code, or leaves no output file; -a selects INHX32 or INHX8M
// output.
QString Assemble(const QString &name, const QString &dir, bool inhx32) {
    const QString src = QStringLiteral(VELMAR_TEST_DATA "/") + name + QStringLiteral(".asm");
    const QString out = QDir(dir).filePath(name + QStringLiteral(".hex"));
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("gpasm"),
            {QStringLiteral("-a"), inhx32 ? QStringLiteral("inhx32") : QStringLiteral("inhx8m"),
             QStringLiteral("-q"), QStringLiteral("-o"), out, src});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 ||
        !QFile::exists(out)) {
        std::fprintf(stderr, "gpasm failed for %s: %s\n", qPrintable(src),
                     p.readAllStandardError().constData());
        return {};
    }
    return out;
}

// The sim port is built on chip and its raw pointer kept, then it is moved into the tap, and the
// tap into the engine, which ends up owning both. sim and tap therefore stay valid only while
// engine lives, and chip and view must outlive it.
TRig::TRig(const TSimChipConfig &cfg) : chip(cfg) {
    auto simPort = std::make_unique<TSimLinkPort>(chip);
    sim = simPort.get();
    auto tapPort = std::make_unique<TTapPort>(std::move(simPort));
    tap = tapPort.get();
    engine = std::make_unique<TLoaderEngine>(&view, std::move(tapPort));
    engine->Options().Com = QStringLiteral("sim");
}

// ext holds the upper 16 bits of a byte address. A code line at wordAddress 0x10 under ext 1 maps
// to (0x20 + 0x10000) / 2 = 0x8010, plus each word's offset from the line's first word.
std::vector<std::pair<int, uint16_t>> ImageCodeWords(const THexImage &img) {
    std::vector<std::pair<int, uint16_t>> out;
    uint32_t ext = 0;
    for (int i = 0; i < img.LineCount(); ++i) {
        const THexLine &l = img.Line(i);
        // An extended line sets the offset for every later code line until the next extended line.
        if (l.kind == LoaderCodes::KIND_EXTENDED)
            ext = l.extValue;
        else if (l.kind == LoaderCodes::KIND_CODE)
            for (const THexWord &w : l.Words())
                out.push_back({static_cast<int>(((uint32_t(l.wordAddress) * 2 + ext * 65536u) / 2) +
                                                (w.address - l.wordAddress)),
                               w.Value()});
    }
    return out;
}

// 14-bit EEPROM lines give one byte per word, the low half at the word's own address. 16-bit lines
// give two bytes per word: low at wordAddress + 2k and high at the address after it.
std::vector<std::pair<int, uint8_t>> ImageEepromBytes(const THexImage &img) {
    std::vector<std::pair<int, uint8_t>> out;
    for (int i = 0; i < img.LineCount(); ++i) {
        const THexLine &l = img.Line(i);
        if (l.kind == LoaderCodes::KIND_EEPROM14) {
            for (const THexWord &w : l.Words())
                out.push_back({w.address, w.lo});
        } else if (l.kind == LoaderCodes::KIND_EEPROM16) {
            for (int k = 0; k < l.WordCount(); ++k) {
                out.push_back({l.wordAddress + 2 * k, l.GetWord(k).lo});
                out.push_back({l.wordAddress + 2 * k + 1, l.GetWord(k).hi});
            }
        }
    }
    return out;
}

// An empty needle counts as found in any non-empty hay, since std::search then returns begin.
bool Contains(const std::vector<uint8_t> &hay, const std::vector<uint8_t> &needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}
