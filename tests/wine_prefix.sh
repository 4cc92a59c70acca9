#!/usr/bin/env bash
# Prepares the tests' Wine prefix ($WINEPREFIX) and its Wine server before any test
# under Wine starts.
#
# The first Wine program of a prefix starts the prefix's server, and the server and
# Wine's own background programs (services.exe, explorer.exe, ...) keep that
# program's standard output and error. Under ctest those are the test's pipe, and
# ctest reports a test finished only when its pipe closes: a test that happened to
# start the server (say, a short suite beside the long one) then lasted as long as
# every other test in the prefix. So the server is started here, away from any
# pipe, and stays 30 s after the last Wine program ends (then it ends by itself);
# wineboot's background programs get no pipe either.
set -Eeuo pipefail
trap 's=$?; if [ "$BASHPID" = "$$" ]; then echo "wine_prefix.sh: failed (status $s) at line $LINENO: $BASH_COMMAND" >&2; fi' ERR
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"

# The server runs in the prefix's folder, which wineboot fills in (an empty one too).
# A server already running for the prefix (wineserver then ends with status 2) is
# kept: one started here by an earlier run is still in its 30 s.
mkdir -p "$WINEPREFIX"
status=0
wineserver -p30 </dev/null >/dev/null 2>&1 || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
  echo "wine_prefix.sh: wineserver -p30 failed with status $status" >&2
  exit 1
fi
log="$WINEPREFIX.wineboot.log"
if ! wineboot --init </dev/null >"$log" 2>&1; then
  echo "wine_prefix.sh: wineboot --init failed; its output:" >&2
  cat "$log" >&2
  exit 1
fi
echo "Wine prefix $WINEPREFIX ready; its server stays up until 30 s after the last Wine program"
