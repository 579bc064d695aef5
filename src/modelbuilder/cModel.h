#pragma once
// The model builder: finds the devices of an MPASM include folder and a device
// folder that the debugger can support, and writes a device's model description
// (an INI text the user may override with "my.<device>.ini") and its model file.
#include "cICDModel.h"
#include "cModelItem.h"

#include <QString>
#include <functional>
#include <vector>

namespace forgemark {

class TModels {
public:
    // Folders below the user's documents folder: <documents>/Forgemark/INI and
    // /Models (created); the monitor folder is <application folder>/Monitor.
    TModels();
    // Explicit folders (the build's model run, tests). Description and model
    // folders are created.
    TModels(const QString &descriptionFolder, const QString &modelFolder,
            const QString &monitorFolder);

    void SetMPASMFolder(const QString &folder) { m_mpasmFolder = folder; }
    void SetDeviceFolder(const QString &folder) { m_deviceFolder = folder; }
    QString MPASMFolder() const { return m_mpasmFolder; }
    QString DeviceFolder() const { return m_deviceFolder; }
    QString DescriptionFolder() const { return m_descriptionFolder; }
    QString ModelFolder() const { return m_modelFolder; }
    QString MonitorFolder() const { return m_monitorFolder; }
    QString ModelPath(const QString &device) const {
        return m_modelFolder + QLatin1Char('/') + device + QLatin1String(".icd");
    }

    // Called with each accepted candidate, in sorted order.
    std::function<void(const TModelItem &)> OnCandidateFound;

    // Fills the candidate list (only when both folders exist).
    void BuildCandidates();
    int CandidateCount() const { return int(m_candidates.size()); }
    const TModelItem &Candidate(int index) const { return m_candidates[size_t(index)]; }
    const TModelItem *FindCandidate(const QString &device) const;
    // Devices of the include folder that got no candidate entry, with the reason,
    // in sorted order (filled by BuildCandidates).
    struct TLeftOut {
        QString device;
        QString reason;
    };
    const std::vector<TLeftOut> &LeftOut() const { return m_leftOut; }
    // The shipped monitor for a candidate's core: 16_ICD_PBPX.bas for the 14-bit
    // core, 18_ICD_PBPX.bas for the 16-bit core.
    static QString MonitorFileName(const TModelItem &item);

    enum class TBuildResult { Built, NothingToDo, Failed };
    // Writes the description (unless "my.<device>.ini" overrides it) and the model
    // file. NothingToDo when no candidate has that name. Failed (see LastError)
    // when an output folder cannot be created (the message names it), a
    // description value is unusable or a file cannot be written; no model file is
    // written or replaced then.
    TBuildResult BuildModel(const QString &monitorPath, const QString &device);
    QString LastError() const { return m_lastError; }
    QString MonitorPath() const { return m_monitorPath; }

    // Turns a model description file plus monitor lines into model data; false
    // with a reason when a map, EEPROM, range or bank value is not a number.
    static bool DescriptionToModel(const QString &descriptionPath, const QString &device,
                                   const QStringList &monitor, velmar::TICDModelData &out,
                                   QString &error);
    // A text file's lines as they are (byte for byte; line ends dropped).
    static bool ReadLines(const QString &path, QStringList &lines);

private:
    bool MakeFolders();
    QString m_mpasmFolder;
    QString m_deviceFolder;
    QString m_descriptionFolder;
    QString m_modelFolder;
    QString m_monitorFolder;
    QString m_monitorPath;
    QString m_lastError;
    std::vector<TModelItem> m_candidates;
    std::vector<TLeftOut> m_leftOut;
};

} // namespace forgemark
