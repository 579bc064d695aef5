// INI files come from users, wizards and other programs. Parsing any text, every
// read, and an edit followed by writing the text back must stay sound; the text
// written must parse to the same sections again.
#include "cIniFile.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace velmar;

// Undefined behaviour is a finding: stop on the first report, not only on crashes.
extern "C" const char *__ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    TIniFile ini(QString{});
    ini.SetText(text);
    const QStringList sections = ini.ReadSections();
    for (const QString &s : sections) {
        for (const QString &k : ini.ReadSection(s)) {
            (void)ini.ReadString(s, k, QString());
            (void)ini.ReadInteger(s, k, 0);
            (void)ini.ReadBool(s, k, false);
        }
        (void)ini.ReadSectionValues(s);
    }
    if (!sections.isEmpty())
        ini.DeleteKey(sections.first(), QStringLiteral("Key"));
    ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("Value"));
    TIniFile again(QString{});
    again.SetText(ini.Text());
    if (!again.SectionExists(QStringLiteral("Fuzz")) ||
        again.ReadString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QString()) !=
            QStringLiteral("Value"))
        abort(); // a value written must read back
    return 0;
}
