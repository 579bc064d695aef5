#pragma once
// The registered device programmers, the current one, their registry storage,
// the expansion of a programmer's parameter line and the start of the
// programmer on a hex file.
#include "cProcess.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace quillpad {

struct TProgrammerObject {
    QString Filename;                               // executable without folder
    QString Path = QStringLiteral("[not-defined]"); // its folder, no trailing separator
    QString DisplayName;                            // unique, case ignored
    QString Params;                                 // parameter line with placeholders
};

class TProgrammer {
public:
    static const QString LoaderName;     // "Velmar Loader"
    static const QString MeLabsName;     // "microEngineering Labs Programmer"
    static const QString LoaderFilename; // "vxloader.exe" on Windows, "vxloader" elsewhere
    static const QString LoaderParams;   // "$long-hex-filename$ -com$com$ -dPIC$target-device$"
    static const QString NotDefined;     // "[not-defined]"
    static const QString AvailableKey, CurrentKey, OldKey;

    TProgrammer();
    ~TProgrammer();
    TProgrammer(const TProgrammer &) = delete;
    TProgrammer &operator=(const TProgrammer &) = delete;

    TProgrammerObject Current;
    std::vector<std::unique_ptr<TProgrammerObject>> List;
    QString HexFile;
    QString TargetDevice;
    QString ComPort = QStringLiteral("1");
    velmar::TProcess LastProcess;
    QString ApplicationFolder; // the IDE's folder: "VXLoader" below it, the MPLAB templates

    // Status texts ("Unable to locate programmer", "Unable to close programmer").
    std::function<void(const QString &)> OnStatus;
    // The folder search dialog: caption and file name; true with the folder when found.
    std::function<bool(const QString &caption, const QString &fileName, QString &folder)>
        OnFolderSearch;
    // A programmer that could not be located or started, or that ended with a
    // failure: the message and, for an ended one, the last lines it printed.
    // An end is told later, from the event loop.
    std::function<void(const QString &message, const QStringList &details)> OnFailure;
    // The most folders one search for a missing programmer enters.
    static constexpr int SearchFolderBound = 20000;

    void Load();
    void Save() const;
    void Add(const QString &displayName, const QString &path, const QString &params,
             const QString &filename);
    bool Select(const QString &displayName);
    TProgrammerObject *FindByName(const QString &displayName) const;
    void Remove(const QString &displayName);
    // What "Remove Programmer" may do with an entry, and the message to show.
    enum class TRemoveCheck { Allowed, DefaultEntry, LastEntry };
    struct TMessageText {
        QString Title, Text;
    };
    TRemoveCheck CanRemove(const QString &displayName, TMessageText &message) const;
    void UpdateCurrent(const QString &path, const QString &filename, const QString &params);
    void SetPath(const QString &folder);
    void DisplayNames(QStringList &list) const;

    // "COM3" -> "3"; a device path ("/dev/ttyUSB0") passes through unchanged.
    void SetComPort(const QString &text);
    // The expanded parameter text; always begins with one blank.
    QString BuildParameters();
    // The same expansion as the argument list the programmer gets: the line is
    // split into arguments first, so a placeholder's value (a folder with
    // blanks) always stays within its one argument.
    QStringList BuildArguments();

    enum class TRunResult {
        Started,
        NoHexFile,
        NotLocated,
        CannotClose,
        StartFailed,
        PortUnavailable
    };
    TRunResult RunProgrammer(const QString &hexFile, const QString &targetDevice,
                             const QString &portText, const QString &compilerFolder);

private:
    void SetDefaults();
    void Failure(const QString &message, const QStringList &details = {}) const {
        Status(message);
        if (OnFailure)
            OnFailure(message, details);
    }
    // Executables the folder search did not find (lower-cased file names): not
    // searched for again while the IDE runs.
    QStringList m_notFound;
    void Status(const QString &s) const {
        if (OnStatus)
            OnStatus(s);
    }
};

} // namespace quillpad
