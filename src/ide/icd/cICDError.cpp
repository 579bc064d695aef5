/*
 * Gives the name the system-error dialog shows for a result code; only the parse and model codes
 * have their own ICD_ERROR_* name.
 */
#include "cICDError.h"

namespace quillpad {

QString ICDErrorName(TICDError code) {
    switch (code) {
    case TICDError::Parse:
        return QStringLiteral("ICD_ERROR_PARSE");
    case TICDError::ParseNoSymTable:
        return QStringLiteral("ICD_ERROR_PARSE_NOSYMTABLE");
    case TICDError::ParseBadSymValue:
        return QStringLiteral("ICD_ERROR_PARSE_BADSYMVALUE");
    case TICDError::ModelNoModel:
        return QStringLiteral("ICD_ERROR_MODEL_NOMODEL");
    case TICDError::ModelBadFile:
        return QStringLiteral("ICD_ERROR_MODEL_BADFILE");
    case TICDError::ModelNoMonitor:
        return QStringLiteral("ICD_ERROR_MODEL_NOMONITOR");
    case TICDError::ModelNoOsc:
        return QStringLiteral("ICD_ERROR_MODEL_NOOSC");
    case TICDError::ModelBind:
        return QStringLiteral("ICD_ERROR_MODEL_BIND");
    case TICDError::ModelNoChipId:
        return QStringLiteral("ICD_ERROR_MODEL_NOCHIPID");
    case TICDError::ModelBadModelId:
        return QStringLiteral("ICD_ERROR_MODEL_BADMODELID");
    // Every other result, including None, Port, Timeout, LineTruncate, System and ModelVersion,
    // lands here and shows as SYSTEM_ERROR.
    default:
        return QStringLiteral("SYSTEM_ERROR");
    }
}

} // namespace quillpad
