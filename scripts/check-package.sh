#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian (any error fails), unpacks
# it into a temporary folder and starts every program's --help from there: the
# package must hold a working suite whose programs find their companions
# relative to their own folder.
set -euo pipefail
BUILD=${1:-build}
cd "$(dirname "$0")/.."

rm -f "$BUILD"/velmar-studio_*.deb
if ! (cd "$BUILD" && cpack -G DEB) >/tmp/velmar-cpack.log 2>&1; then
  echo "check-package: cpack failed; see /tmp/velmar-cpack.log" >&2
  tail -n 20 /tmp/velmar-cpack.log >&2; exit 1
fi
deb=$(ls "$BUILD"/velmar-studio_*.deb)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
echo "check-package: $(basename "$deb") unpacked"

fail=0
# lintian: errors fail the check; warnings are listed for the reader.
if ! command -v lintian >/dev/null 2>&1; then
  echo "check-package: FAILED lintian is not installed (scripts/install-deps.sh installs it)" >&2; fail=1
else
  lint=$(lintian --no-tag-display-limit "$deb" 2>&1) || true
  [ -n "$lint" ] && printf '%s\n' "$lint"
  if printf '%s\n' "$lint" | grep -q '^E: '; then
    echo "check-package: FAILED lintian reports errors" >&2; fail=1
  else
    echo "check-package: ok lintian (no errors)"
  fi
fi
check() { # description, command...
  local what=$1; shift
  local out rc=0
  out=$(QT_QPA_PLATFORM=offscreen timeout 30 "$@" 2>&1 </dev/null) || rc=$?
  if [ "$rc" -ne 0 ] || [ -z "$out" ]; then
    echo "check-package: FAILED $what (exit $rc)" >&2; printf '%s\n' "$out" | head -n 5 >&2; fail=1
  else
    echo "check-package: ok $what"
  fi
}
tree="$root/usr/lib/velmar-studio"
for p in quillpad vxloader quintor forgemark chipsim velc pbpsim; do
  check "$p --help" "$root/usr/bin/$p" --help
done
check "hostgen --help" "$tree/Quintor/CodeGenerators/hostgen/hostgen" --help
check "pbpgen --help" "$tree/Quintor/CodeGenerators/pbpgen/pbpgen" --help
check "hostcpp --help" "$tree/Quintor/CodeGenerators/hostcpp/hostcpp" --help
for f in share/applications/velmar-quillpad.desktop share/applications/velmar-vxloader.desktop \
         share/applications/velmar-quintor.desktop share/applications/velmar-forgemark.desktop \
         share/mime/packages/velmar-studio.xml share/man/man1/vxloader.1.gz \
         share/doc/velmar-studio/copyright share/doc/velmar-studio/changelog.gz \
         share/icons/hicolor/scalable/apps/velmar-quillpad.svg lib/velmar-studio/help/index.html \
         lib/velmar-studio/VXLoader/Firmware/README.md lib/velmar-studio/VXLoader/Firmware/PIC16F877A.hex \
         lib/velmar-studio/VXLoader/Firmware/PIC16F88.hex lib/velmar-studio/VXLoader/Firmware/PIC18F452.hex \
         lib/velmar-studio/VXLoader/Firmware/PIC18F4550.hex lib/velmar-studio/VXLoader/Firmware/PIC18F4620.hex; do
  [ -f "$root/usr/$f" ] || { echo "check-package: FAILED missing /usr/$f" >&2; fail=1; }
done
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$root"/usr/share/applications/*.desktop || fail=1
fi
exit $fail
