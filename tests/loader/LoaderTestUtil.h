#pragma once
// Shared pieces of the loader tests: gpasm-made fixtures, a view that records
// what the engine shows and answers its dialogs, and a wire tap.
#include "cLoaderEngine.h"
#include "cSimBootloader.h"
#include "cSimLinkPort.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

// Assembles tests/loader/data/<name>.asm with gpasm into dir; the hex path, or
// "" when gpasm failed (the message goes to the test log).
QString Assemble(const QString &name, const QString &dir, bool inhx32);

class TTestView : public vxloader::TProgramView {
public:
    void StatusShow(int op, const QString &caption) override {
        shownOps.push_back(op);
        captions << caption;
    }
    void StatusCaption(const QString &c) override { captions << c; }
    void StatusProgress(int p) override { progress.push_back(p); }
    void StatusClose() override { ++closes; }
    int ShowDialog(const vxloader::TLoaderDialog &d) override {
        dialogs.push_back(d);
        if (answer)
            return answer(d);
        return -1;
    }
    void ResetDialogShow(const vxloader::TLoaderDialog &d) override {
        resetShown.push_back(d);
        ++resetOpen;
    }
    void ResetDialogClose() override { --resetOpen; }
    void ProcessMessages() override {
        ++pumps;
        if (onPump)
            onPump(pumps);
    }

    QStringList Headings() const {
        QStringList h;
        for (const auto &d : dialogs)
            h << d.heading;
        return h;
    }
    QString Detail(size_t dialog, const QString &label) const {
        for (const auto &p : dialogs.at(dialog).details)
            if (p.first == label)
                return p.second;
        return {};
    }

    std::function<int(const vxloader::TLoaderDialog &)> answer;
    std::function<void(long long)> onPump;
    std::vector<vxloader::TLoaderDialog> dialogs;
    std::vector<vxloader::TLoaderDialog> resetShown;
    std::vector<int> shownOps;
    QStringList captions;
    std::vector<int> progress;
    int closes = 0;
    int resetOpen = 0;
    long long pumps = 0;
};

// Logs every byte written to and read from the wrapped port.
class TTapPort : public vxloader::TLinkPort {
public:
    explicit TTapPort(std::unique_ptr<vxloader::TLinkPort> inner) : m_inner(std::move(inner)) {}
    bool Open(const QString &n, int b) override {
        const bool ok = m_inner->Open(n, b);
        if (ok)
            opens.push_back(b);
        return ok;
    }
    void Close() override { m_inner->Close(); }
    bool IsOpen() const override { return m_inner->IsOpen(); }
    bool WriteByte(uint8_t b) override {
        sent.push_back(b);
        writes.push_back({b});
        return m_inner->WriteByte(b);
    }
    bool Write(const uint8_t *data, size_t len) override {
        sent.insert(sent.end(), data, data + len);
        writes.emplace_back(data, data + len);
        return m_inner->Write(data, len);
    }
    bool ReadByteNow(uint8_t &b) override {
        const bool ok = m_inner->ReadByteNow(b);
        if (ok)
            got.push_back(b);
        return ok;
    }
    bool ReadByte(uint8_t &b, int t) override {
        readTimeouts.push_back(t);
        const bool ok = m_inner->ReadByte(b, t);
        if (ok)
            got.push_back(b);
        return ok;
    }
    int BytesWaiting() const override { return m_inner->BytesWaiting(); }
    void Purge() override { m_inner->Purge(); }
    bool TakeFramingError() override { return m_inner->TakeFramingError(); }
    bool SetDTR(bool on) override {
        dtr.push_back(on);
        return m_inner->SetDTR(on);
    }
    vxloader::TLinkPort &Inner() { return *m_inner; }

    std::vector<uint8_t> sent, got;
    std::vector<int> readTimeouts;            // of every ReadByte, in order
    std::vector<std::vector<uint8_t>> writes; // each write the engine made
    std::vector<int> opens;
    std::vector<bool> dtr;

private:
    std::unique_ptr<vxloader::TLinkPort> m_inner;
};

// A simulated chip wired in-process to an engine with a recording view.
struct TRig {
    explicit TRig(const chipsim::TSimChipConfig &cfg);
    TSimBootloader chip;
    TTestView view;
    TSimLinkPort *sim = nullptr; // owned by the engine's link
    TTapPort *tap = nullptr;
    std::unique_ptr<vxloader::TLoaderEngine> engine;
};

// Every word of the image's code (kind 1) below `limitWords`, by user word address
// (extended addresses applied); and every EEPROM byte of kinds 2 and 3.
std::vector<std::pair<int, uint16_t>> ImageCodeWords(const vxloader::THexImage &img);
std::vector<std::pair<int, uint8_t>> ImageEepromBytes(const vxloader::THexImage &img);

// Wire-level sequence helper: true when `needle` occurs in `hay`.
bool Contains(const std::vector<uint8_t> &hay, const std::vector<uint8_t> &needle);
