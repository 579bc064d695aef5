/*
 * Runs the two explorer workers: one parses copied document text into a private model, the other
 * scans an assembler file for a device name. The constructors run on the creating thread and copy
 * everything run() needs, so run() touches only the thread's own members.
 */
#include "cExplorerThreads.h"

#include <QFile>

namespace quillpad {

TPicBasicThread::TPicBasicThread(QByteArray text, const TExplorer &categories, QObject *parent)
    : QThread(parent), m_text(std::move(text)), m_model(std::make_unique<TExplorer>()) {
    // The worker empties the declarations anyway: only the categories are copied.
    for (int i = 0; i < categories.CategoryCount(); ++i)
        m_model->AddCategory(categories.Category(i)->Name);
}

void TPicBasicThread::run() {
    m_model->ResetDeclarations();
    TPicBasic parser;
    parser.Buffer().AssignLines(std::string_view(m_text.constData(), std::size_t(m_text.size())));
    TExplorer &model = *m_model;
    // Each item the parser reports is added to this thread's own model as soon as it is found.
    parser.SetOnItem([&model](const TPicBasic &p) { model.AddItem(p.Item()); });
    parser.Parse();
}

TPICASMThread::TPICASMThread(QString fileName, QStringList deviceNames, QObject *parent)
    : QThread(parent), m_fileName(std::move(fileName)), m_devices(std::move(deviceNames)) {}

void TPICASMThread::run() {
    m_result = DetectDevice(m_fileName, m_devices);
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
        // Lines the parser rejects, or classifies as None, are skipped.
        if (!parser.Successful() || parser.Kind() == TPicASMKind::None)
            continue;
        const QString text = QString::fromLatin1(line).toLower();
        // The longest name found wins: "16f87" is inside "16f877a".
        int best = -1;
        for (int i = 0; i < lower.size(); ++i) {
            // Empty names are skipped, as are names no longer than the current best, which keeps
            // the longest hit. Example: with names 16F87 and 16F877A, the line "processor 16f877a"
            // matches both, and 16F877A is kept.
            if (lower[i].isEmpty() || (best >= 0 && lower[i].size() <= lower[best].size()))
                continue;
            // A Processor line matches a name anywhere in it; any other kind must contain the name
            // followed by ".inc".
            const bool hit = parser.Kind() == TPicASMKind::Processor
                                 ? text.contains(lower[i])
                                 : text.contains(lower[i] + QStringLiteral(".inc"));
            if (hit)
                best = i;
        }
        // Returns the caller's own spelling, trimmed, not the lowered copy.
        if (best >= 0)
            return deviceNames[best].trimmed();
        // A device statement naming no listed device: keep looking.
    }
    return QString();
}

} // namespace quillpad
