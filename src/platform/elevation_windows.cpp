#include <windows.h>

#include "platform/elevation.h"

namespace kv {

bool tokenIsAdministrator() {
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &administrators)) {
    return false;
  }
  // A null token: the calling thread's impersonation token, else the process's own.
  // With UAC a filtered token holds the group as deny-only, so this is true only
  // when the process really runs elevated.
  BOOL member = FALSE;
  const BOOL ok = CheckTokenMembership(nullptr, administrators, &member);
  FreeSid(administrators);
  return ok != FALSE && member != FALSE;
}

}  // namespace kv
