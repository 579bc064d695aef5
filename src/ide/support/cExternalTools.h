#pragma once
// Starting the suite's other programs from the IDE: the bootloader host (with
// a window, its options or a chip information request), the USB wizard, the
// model builder, the serial terminal and the help files. The IDE reads no
// result from any of them; it keeps one process record per tracked program so
// that a second start, and the IDE's end, can close the earlier instance.
#include "cProcess.h"
#include <QString>
#include <QStringList>
#include <functional>

namespace quillpad {

class TProgrammer;
struct TProgrammerObject;

// The loader's parameter text as it would stand on its command line: a blank,
// the document's name with the extension ".hex" in double quotes (empty when
// there is no document), " -com" and the port of the programmer settings, a
// blank, "-dPIC" with the device and a blank when the device list has any
// entry, then the switch ("-iwindow").
QString LoaderParameters(const QString &documentFullName, const QString &portBoxText,
                         bool deviceListNonEmpty, const QString &device, const QString &switchText);
// The same parameters as the argument list the loader receives. Built as a
// list, never parsed back from text, so that blanks, quotes or shell
// characters in a file name reach the loader as part of that one argument.
QStringList LoaderArguments(const QString &documentFullName, const QString &portBoxText,
                            bool deviceListNonEmpty, const QString &device,
                            const QString &switchText);
// The port text of the programmer settings for an ICD serial port box text
// ("COM3" -> "3", "none" -> "none", a device path unchanged).
QString LoaderComPort(const QString &portBoxText);

class TExternalTools {
public:
    static const QString LoaderSearchCaption; // "Searching for loader, please wait..."
    static const QString LoaderHelpFile;      // "vxLoader.chm"
    static const QString IdeHelpFileName;     // "QuillpadPlus.chm"

    enum class TStartResult { Started, NotLocated, CannotClose, StartFailed };

    // applicationFolder: the IDE's folder, no trailing separator.
    TExternalTools(TProgrammer &programmer, const QString &applicationFolder);

    velmar::TProcess QuintorProcess;
    velmar::TProcess ForgemarkProcess;
    // The loader shares the programmer's record (TProgrammer::LastProcess):
    // starting either closes whichever of them was started last.

    // Status panel texts ("Unable to locate loader", ...).
    std::function<void(const QString &)> OnStatus;
    // The folder search window: caption and file name; true with the folder
    // when found. Falls back to the programmer's own hook when unset.
    std::function<bool(const QString &caption, const QString &fileName, QString &folder)>
        OnFolderSearch;

    // "&Loader" ("-iwindow"), "Loader O&ptions..." ("-ioptions"), "Information"
    // ("-iinformation"). documentFullName is empty without a document.
    TStartResult StartLoader(const QString &switchText, const QString &documentFullName,
                             const QString &portBoxText, bool deviceListNonEmpty,
                             const QString &device);
    // "&Loader Help Topics". Locates the loader as StartLoader does; when the
    // folder had to be corrected the loader entry becomes the current
    // programmer (the caller refreshes InformationEnabled()). False without a
    // loader entry or when the help could not be opened.
    bool LoaderHelp();
    TStartResult StartQuintor();
    TStartResult StartForgemark();
    // Through the desktop's handler every time; several may run; not tracked.
    bool StartLinetalk();
    // The IDE's help file at a topic ("" = its default page).
    bool OpenIdeHelp(const QString &topic);

    // Menu states.
    bool LoaderFileExists() const; // the loader executable in the loader entry's folder
    bool QuintorExists() const;
    bool ForgemarkExists() const;
    bool LinetalkExists() const;
    bool InformationEnabled() const; // current programmer is exactly "Velmar Loader"

    // The IDE's end: the loader or programmer, Quintor and Forgemark, if they
    // still run.
    void CloseAll();

    QString QuintorFile() const;
    QString ForgemarkFile() const;
    QString LinetalkFile() const;
    QString LoaderFile() const; // "" without a loader entry

private:
    TProgrammer &Programmer;
    QString AppFolder;

    // The loader entry with its folder corrected; true when its executable is
    // there. corrected is set when the folder was changed.
    bool LocateLoader(TProgrammerObject &entry, bool &corrected);
    TStartResult StartTool(velmar::TProcess &record, const QString &file,
                           const QString &closeFailure);
    void Status(const QString &s) const {
        if (OnStatus)
            OnStatus(s);
    }
};

} // namespace quillpad
