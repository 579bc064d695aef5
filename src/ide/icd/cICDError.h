#pragma once
// The debugger's result codes, in one place. The numbers are the ones the
// debugger has always shown in its system-error dialog and carried through
// its signals (int), so they stay as they are; ICD_ERROR_* name them there.
// The model file's codes come from the model library (cICDModel.h).
#include "cICDModel.h"

#include <QString>

namespace quillpad {

enum class TICDError : int {
    None = 0,
    Address = 15,        // the chip reports addresses the debug files do not hold
    Port = 161,          // the port cannot be opened or is closed
    Timeout = 162,       // no answer to the handshake
    IdMismatch = 163,    // the chip runs another debug build
    Comms = 164,         // garbled answer (wrong OSC or defines)
    Parse = 165,         // listing or program not understood
    BuildRequired = 166, // the debug files are missing or older than the program
    ParseNoSymTable = 167,
    ParseBadSymValue = 168,
    LineTruncate = 169, // a listing line cut short by the assembler
    ModelNoModel = velmar::ICD_ERROR_MODEL_NOMODEL,
    ModelBadFile = velmar::ICD_ERROR_MODEL_BADFILE,
    ModelNoMonitor = velmar::ICD_ERROR_MODEL_NOMONITOR,
    ModelNoOsc = velmar::ICD_ERROR_MODEL_NOOSC,
    ModelBind = 174,     // the monitor source cannot be bound for the program
    ModelNoChipId = 175, // no identification code (the program cannot be read)
    System = 176,        // a failure the protocol does not foresee (an exception)
    ModelVersion = velmar::ICD_ERROR_MODEL_VERSION,
    ModelBadModelId = velmar::ICD_ERROR_MODEL_BADMODELID,
};

// The number a result travels as.
constexpr int ICDCode(TICDError e) {
    return static_cast<int>(e);
}

// The name the system-error dialog shows for a result ("SYSTEM_ERROR" for
// results that have none of their own).
QString ICDErrorName(TICDError code);

inline constexpr int ICD_ERROR_ADDRESS = ICDCode(TICDError::Address);
inline constexpr int ICD_ERROR_PORT = ICDCode(TICDError::Port);
inline constexpr int ICD_ERROR_TIMEOUT = ICDCode(TICDError::Timeout);
inline constexpr int ICD_ERROR_IDMISMATCH = ICDCode(TICDError::IdMismatch);
inline constexpr int ICD_ERROR_COMMS = ICDCode(TICDError::Comms);
inline constexpr int ICD_ERROR_PARSE = ICDCode(TICDError::Parse);
inline constexpr int ICD_ERROR_BUILDREQUIRED = ICDCode(TICDError::BuildRequired);
inline constexpr int ICD_ERROR_PARSE_NOSYMTABLE = ICDCode(TICDError::ParseNoSymTable);
inline constexpr int ICD_ERROR_PARSE_BADSYMVALUE = ICDCode(TICDError::ParseBadSymValue);
inline constexpr int ICD_ERROR_LINETRUNCATE = ICDCode(TICDError::LineTruncate);
inline constexpr int ICD_ERROR_MODEL_BIND = ICDCode(TICDError::ModelBind);
inline constexpr int ICD_ERROR_MODEL_NOCHIPID = ICDCode(TICDError::ModelNoChipId);
inline constexpr int ICD_ERROR_SYSTEM = ICDCode(TICDError::System);

} // namespace quillpad
