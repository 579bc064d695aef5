// Who may start the HID cleaning tool on Windows: members of the local
// Administrators group. Anything unavailable counts as "not an administrator".
#include "cGenerate.h"
#include <windows.h>

namespace quintor {

bool CurrentUserMayClean() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                  0, 0, 0, 0, 0, &admins))
        return false;
    BOOL member = FALSE;
    // A null token: the thread's impersonation token, else the process's.
    if (!CheckTokenMembership(nullptr, admins, &member))
        member = FALSE;
    FreeSid(admins);
    return member != FALSE;
}

} // namespace quintor
