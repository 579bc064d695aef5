#pragma once
// hostcpp's work: a CMake project of a small command-line program on hidapi
// that lists, writes to and reads from the device generate.ini describes, with a
// udev rule and a README. Qt Core only.
#include "cHostGen.h"
#include <QString>

namespace hostgen {

struct THostCppTemplates {
    static const char *CMakeLists();
    static const char *Program();
    static const char *UdevRule();
    static const char *Readme();
};

// Replaces every placeholder of the C++ templates.
QString BindCppTemplate(const QString &text, const THostSettings &s);
// The udev rule's file name: "99-<program name>.rules".
QString UdevRuleFileName(const THostSettings &s);

// Reads <tempFolder>/generate.ini and writes the project; problems go to log
// (first problem only). True when the project was written.
bool GenerateCppHostProject(const QString &tempFolder, THostErrorLog &log);

} // namespace hostgen
