#include "cExplorerThreads.h"

#include <QFile>

TPicBasicThread::TPicBasicThread(QByteArray text, const TExplorer &categories, QObject *parent)
    : QThread(parent), fText(std::move(text)), fModel(std::make_unique<TExplorer>()) {
    // The worker empties the declarations anyway: only the categories are copied.
    for (int i = 0; i < categories.CategoryCount(); ++i)
        fModel->AddCategory(categories.Category(i)->Name);
}

void TPicBasicThread::run() {
    fModel->ResetDeclarations();
    TPicBasic parser;
    parser.Buffer().AssignLines(std::string_view(fText.constData(), std::size_t(fText.size())));
    TExplorer &model = *fModel;
    parser.SetOnItem([&model](const TPicBasic &p) { model.AddItem(p.Item()); });
    parser.Parse();
}

TPICASMThread::TPICASMThread(QString fileName, QStringList deviceNames, QObject *parent)
    : QThread(parent), fFileName(std::move(fileName)), fDevices(std::move(deviceNames)) {}

void TPICASMThread::run() {
    fResult = DetectDevice(fFileName, fDevices);
}

QString TPICASMThread::DetectDevice(const QString &fileName, const QStringList &deviceNames) {
    QFile f(fileName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return QString();
    QStringList lower;
    for (const QString &d : deviceNames)
        lower << d.trimmed().toLower();
    TPicASM parser;
    while (!f.atEnd()) {
        QByteArray line = f.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        parser.ParseLine(std::string_view(line.constData(), std::size_t(line.size())));
        if (!parser.Successful() || parser.Kind() == TPicASMKind::None)
            continue;
        const QString text = QString::fromLatin1(line).toLower();
        for (int i = 0; i < lower.size(); ++i) {
            if (lower[i].isEmpty())
                continue;
            const bool hit = parser.Kind() == TPicASMKind::Processor
                                 ? text.contains(lower[i])
                                 : text.contains(lower[i] + QStringLiteral(".inc"));
            if (hit)
                return deviceNames[i].trimmed();
        }
        // A device statement naming no listed device: keep looking.
    }
    return QString();
}
