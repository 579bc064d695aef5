// Build tool: the model builder without its window. Writes the model file of
// every candidate device, with the shipped monitor for its family, so that the
// debugger supports those devices out of the box.
#include "cModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char **argv) {
    using namespace forgemark;
    QCoreApplication app(argc, argv);
    // All five folders are required; each starts empty so that the check below can tell which ones
    // were given.
    QString mpasm, devices, monitors, models, descriptions;
    const QStringList args = app.arguments();
    // Arguments are read as switch/value pairs: an unknown switch is skipped together with its
    // value, and a trailing switch with no value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--mpasm"))
            mpasm = args[i + 1];
        else if (args[i] == QLatin1String("--devices"))
            devices = args[i + 1];
        else if (args[i] == QLatin1String("--monitors"))
            monitors = args[i + 1];
        else if (args[i] == QLatin1String("--models"))
            models = args[i + 1];
        else if (args[i] == QLatin1String("--descriptions"))
            descriptions = args[i + 1];
    }
    // Any missing folder gives the usage text and exit code 2, which keeps it apart from the code
    // 1 of a failed build.
    if (mpasm.isEmpty() || devices.isEmpty() || monitors.isEmpty() || models.isEmpty() ||
        descriptions.isEmpty()) {
        std::fprintf(
            stderr,
            "usage: forgemark_build --mpasm <folder> --devices <folder> --monitors <folder> "
            "--models <folder> --descriptions <folder>\n");
        return 2;
    }
    // BuildCandidates runs only after both folders are set, because it works from them.
    TModels m(descriptions, models, monitors);
    m.SetMPASMFolder(mpasm);
    m.SetDeviceFolder(devices);
    m.BuildCandidates();
    // Every device without a model, and why, so that a missing one is explained.
    for (const TModels::TLeftOut &l : m.LeftOut())
        std::printf("forgemark_build: left out %s: %s\n", qPrintable(l.device),
                    qPrintable(l.reason));
    // The left-out devices are printed before this check, so even a run with no candidates lists
    // its reasons.
    if (m.CandidateCount() == 0) {
        std::fprintf(stderr, "forgemark_build: no candidate devices in %s and %s\n",
                     qPrintable(mpasm), qPrintable(devices));
        return 1;
    }
    // The first candidate whose family monitor file is missing, or whose model fails to build,
    // ends the run with code 1.
    for (int i = 0; i < m.CandidateCount(); ++i) {
        const QString device = m.Candidate(i).device;
        const QString monitor =
            monitors + QLatin1Char('/') + TModels::MonitorFileName(m.Candidate(i));
        if (!QFileInfo(monitor).isFile()) {
            std::fprintf(stderr, "forgemark_build: monitor %s not found\n", qPrintable(monitor));
            return 1;
        }
        if (m.BuildModel(monitor, device) != TModels::TBuildResult::Built) {
            std::fprintf(stderr, "forgemark_build: %s: %s\n", qPrintable(device),
                         qPrintable(m.LastError()));
            return 1;
        }
    }
    // The summary counts the candidates as written models, since reaching this line means each of
    // them was built.
    std::printf("forgemark_build: %d models written to %s, %d devices left out\n",
                m.CandidateCount(), qPrintable(models), int(m.LeftOut().size()));
    return 0;
}
