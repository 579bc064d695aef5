#!/usr/bin/env bash
# Keeps the Windows port compilable where no Windows Qt can be installed:
# every *_win.cpp and the platform header are checked by the MinGW-w64
# compiler (syntax and types only, no code is generated) against this
# machine's Qt 6 headers; windows.h comes from MinGW. The compiler defines
# _WIN32, so Qt's headers take their Windows branches and Q_OS_WIN is set.
#   scripts/check-windows-port.sh [source root]
set -euo pipefail
ROOT=${1:-$(cd "$(dirname "$0")/.." && pwd)}
CXX=${MINGW_CXX:-x86_64-w64-mingw32-g++}
if ! command -v "$CXX" >/dev/null 2>&1; then
  echo "check-windows-port: FAILED $CXX not found (scripts/install-deps.sh installs g++-mingw-w64-x86-64)" >&2
  exit 1
fi
QT=$(pkg-config --variable=includedir Qt6Core 2>/dev/null || true)
[ -d "$QT/QtCore" ] || QT=/usr/include/x86_64-linux-gnu/qt6
if [ ! -d "$QT/QtCore" ]; then
  echo "check-windows-port: FAILED Qt 6 headers not found" >&2; exit 1
fi

cd "$ROOT"
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Werror -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN
       -DQT_NO_DEBUG -isystem "$QT")
for m in QtCore QtGui QtWidgets QtNetwork QtSerialPort; do flags+=(-isystem "$QT/$m"); done
# Qt as system headers: their own warnings under MinGW are not ours to fix.
# Our own headers: every source folder that holds one.
while IFS= read -r dir; do flags+=(-I"$dir"); done < <(find src -name '*.h' -printf '%h\n' | sort -u)

mapfile -t files < <(find src -name '*_win.cpp' | sort)
if [ ${#files[@]} -eq 0 ]; then
  echo "check-windows-port: FAILED no *_win.cpp found under $ROOT" >&2; exit 1
fi

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
# One compiler per file, two at a time; each leaves its verdict in the log.
check() { # number, name, compiler arguments...
  local n=$1 name=$2; shift 2
  if "$CXX" "${flags[@]}" "$@" >"$log/$n.out" 2>&1; then
    echo "check-windows-port: ok $name" >"$log/$n.verdict"
  else
    echo "check-windows-port: FAILED $name" >"$log/$n.verdict"
  fi
}
# The platform header on its own; its switch must say Windows here.
printf '%s\n' '#include "cPlatform.h"' \
  'static_assert(velmar::kWindows, "cPlatform.h does not see Windows under MinGW");' \
  >"$log/platform.cpp"
check 0 src/common/cPlatform.h "$log/platform.cpp" &
n=0
for f in "${files[@]}"; do
  n=$((n + 1))
  while [ "$(jobs -rp | wc -l)" -ge 2 ]; do wait -n || true; done
  check "$n" "$f" "$f" &
done
wait
fail=0
for i in $(seq 0 "$n"); do
  if grep -q FAILED "$log/$i.verdict"; then
    cat "$log/$i.verdict" >&2
    head -n 20 "$log/$i.out" >&2
    fail=1
  else
    cat "$log/$i.verdict"
  fi
done
exit $fail
