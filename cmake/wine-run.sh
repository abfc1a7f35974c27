#!/usr/bin/env bash
# Runs a Windows executable under Wine with a prefix inside the build folder.
# The prefix is made once, under a lock, so that parallel tests do not race to create it.
set -euo pipefail
exe=$1
shift
build_dir=${BRAVIK_WINE_BUILD_DIR:-$(cd "$(dirname "$exe")/.." && pwd)}
export WINEPREFIX="$build_dir/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
  fi
) 9>"$build_dir/wine-prefix.lock"
exec "$wine" "$exe" "$@"
