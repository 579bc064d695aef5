#pragma once
// A SIMULATED debug monitor: the target side of the debugger's wire protocol
// for a program built for debugging. The program is taken from the build's
// own files: the listing gives the monitor-call position and text of every
// statement (and the "#define" lines of bits and aliases), the symbol file
// (or the listing's symbol table) the RAM addresses and labels, the source
// the declarations. The statements are interpreted for their effect on RAM,
// control flow and serial traffic; no PIC instruction is executed.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace chipsim {

struct TSimMonitorConfig {
    QString listingPath;
    QString symPath; // "" = the listing's symbol table
    QString idCode;  // six characters answered to "h"
    int width = 2;   // address bytes: 2, or 3 for extended devices
    int eepromSize = 256;
    QString device; // "16F628A", "PIC18F452": where the UART's pins are; "" = nowhere
    enum class TFault { None, WrongId, Garbled, Silent, SilentFirst, MissingPosition };
    TFault fault = TFault::None;
    int faultAfter = 0; // MissingPosition: the step after which the position goes missing
};

struct TSimStatement {
    int address = 0; // the position reported (the monitor call's return point)
    QString file;
    int line = 0;
    QString text;
};

class TSimMonitor {
public:
    explicit TSimMonitor(const TSimMonitorConfig &config);
    // Reads the listing, symbols and source; false with a reason on failure.
    bool Load(QString &error);

    // Feeds one byte from the host; what the chip sends back is appended to out.
    void Feed(uint8_t b, QByteArray &out);

    const std::vector<TSimStatement> &Statements() const { return m_statements; }
    int Position() const { return m_pc; } // index of the statement about to run
    // A port register reads its pins: the UART's two pins read high (the idle
    // host line on RX, the transmitter's idle level on TX) whatever the latch.
    uint8_t RAM(int address) const {
        if (address < 0 || address >= int(m_ram.size()))
            return 0;
        const uint8_t v = m_ram[size_t(address)];
        return address == m_uartPort ? uint8_t(v | m_uartPins) : v;
    }
    void SetRAM(int address, uint8_t v) {
        if (address >= 0 && address < int(m_ram.size()))
            m_ram[size_t(address)] = v;
    }
    uint8_t EEPROM(int address) const {
        return address >= 0 && address < int(m_eeprom.size()) ? m_eeprom[size_t(address)] : 0;
    }
    // A variable's value by its BASIC name (tests, --trace); false when unknown.
    bool Value(const QString &name, int &value) const;
    bool WaitingForInput() const { return m_state == TState::Input; }
    // The program ran a literal END or STOP: the monitor is never reached again.
    bool Ended() const { return m_ended; }
    // Every byte the host sent, in order (a trace of the exchanges).
    const QByteArray &Received() const { return m_received; }
    void ClearReceived() { m_received.clear(); }

private:
    struct TLoc {
        int address = -1;
        int size = 1; // bytes
        int bit = -1;
        bool constant = false;
        int value = 0;
    };
    struct TDecl {
        enum { Var, Alias, Con } kind = Var;
        int size = 1;
        bool bit = false;
        QString target;
    };
    enum class TState { Command, Args, Input };

    void Command(uint8_t c, QByteArray &out);
    void Args(QByteArray &out);
    void Execute(QByteArray &out); // runs the current statement ("s")
    void Advance(QByteArray &out); // reports the next position
    void PutAddress(int address, QByteArray &out);

    bool ReadListing(QString &error);
    bool ReadSymbols(QString &error);
    void ReadSource(const QString &path);
    void RecoverLongStatements();
    static constexpr int kCommentTextMax = 60;
    bool Locate(const QString &name, TLoc &loc, int depth = 0) const;
    bool Operand(const QString &text, int &value) const;
    bool Expression(const QString &text, int &value) const;
    bool Assign(const QString &target, int value);
    int LabelStatement(const QString &label) const;
    int Read(const TLoc &l) const;
    void Write(const TLoc &l, int value);
    static QStringList SplitItems(const QString &list);

    TSimMonitorConfig m_cfg;
    std::vector<TSimStatement> m_statements;
    QHash<QString, int> m_symbols;     // lower-cased
    QHash<QString, QString> m_defines; // lower-cased name -> definition
    QHash<QString, TDecl> m_decls;     // lower-cased BASIC name
    QHash<QString, QStringList> m_sources;
    std::vector<uint8_t> m_ram = std::vector<uint8_t>(4096, 0);
    int m_uartPort = -1; // the port register holding the UART's pins
    uint8_t m_uartPins = 0;
    std::vector<uint8_t> m_eeprom;
    std::vector<int> m_stack;
    int m_pc = 0;
    TState m_state = TState::Command;
    uint8_t m_cmd = 0;
    QByteArray m_args;
    QStringList m_inputVars;
    QByteArray m_received;
    int m_handshakes = 0;
    int m_steps = 0;
    bool m_ended = false;
};

} // namespace chipsim
