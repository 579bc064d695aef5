#pragma once
// Writes the small MPLAB project (".pjt") that MPLAB is started with when it
// is the chosen programmer.
#include <QMap>
#include <QString>
#include <QStringList>

namespace quillpad {

class TMPLAB {
public:
    // folder: where "mplab.tpl" and "mplab-device.tpl" may override the built-in tables.
    explicit TMPLAB(const QString &applicationFolder);

    QString ParameterText; // Params without any bracketed part; holds "mode=<n>"

    // Loads the device codes and the template (file or built-in), fills in
    // the placeholders and writes "<hex without extension>.pjt". Returns the
    // short path of the project file, "" when it could not be written.
    QString WriteProject(const QString &hexFile, const QString &targetDevice);
    // "0x" and at least four upper-case hex digits; "0x0000" for unknown devices.
    QString DeviceCode(const QString &device);
    int DevelopmentMode() const;

    void LoadDeviceCodes();
    void LoadTemplate();
    const QStringList &Template() const { return Lines; }
    int DeviceCodeCount() const { return int(Codes.size()); }

    static int BuiltInDeviceCount();
    static int BuiltInTemplateLines();

private:
    QString Folder;
    QMap<QString, int> Codes; // lower-case device name -> code
    bool CodesLoaded = false;
    QStringList Lines;
};

} // namespace quillpad
