// Whether this process holds the Administrators group in its token, asked of the
// operating system directly rather than through PowerShell.
#pragma once

namespace kv {

// Windows: CheckTokenMembership with the well-known Administrators SID, which is what
// WindowsPrincipal.IsInRole(Administrator) answers. Elsewhere: false.
bool tokenIsAdministrator();

}  // namespace kv
