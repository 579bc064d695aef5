#include "cShellPlatform.h"

#include <QFile>
#include <sys/stat.h>

namespace quillpad {

bool IsCharacterDevice(const QString &path) {
    struct stat st {};
    return path.startsWith(QLatin1Char('/')) &&
           ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace quillpad
