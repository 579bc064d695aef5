// Who may start the HID cleaning tool on POSIX systems.
#include "cGenerate.h"
#include <grp.h>
#include <unistd.h>
#include <vector>

namespace quintor {

bool CurrentUserMayClean() {
    QStringList names;
    const int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? size_t(n) : 0);
    if (n > 0 && getgroups(n, groups.data()) < 0)
        groups.clear();
    groups.push_back(getegid());
    for (gid_t g : groups)
        if (const group *gr = getgrgid(g))
            names << QString::fromLocal8Bit(gr->gr_name);
    return IsAdministrativeIdentity(unsigned(geteuid()), names);
}

} // namespace quintor
