#!/usr/bin/env bash
# The Debian package of optigrad:
#   scripts/package.sh         builds build-package/ (Release, prefix /usr) and the .deb in it
#   scripts/package.sh check   also checks it as a user's machine would take it: lintian
#                              without errors, installed into a scratch root by dpkg, the
#                              installed gradtable and program run there (headless), then
#                              removed, leaving nothing behind
# The package's name is printed on the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "package: $*" >&2; exit 1; }
scripts/install-deps.sh
dir=build-package
log=$(mktemp)
if ! scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DOPTIGRAD_TESTS=OFF -DOPTIGRAD_BENCH=OFF -DOPTIGRAD_WERROR=ON >"$log" 2>&1; then
  tail -40 "$log" >&2
  echo "package: the build failed" >&2
  exit 1
fi
rm -f "$log"
rm -f "$dir"/optigrad_*.deb
(cd "$dir" && cpack -G DEB >/dev/null 2>&1) || fail "cpack could not make the package"
deb=$(ls "$dir"/optigrad_*.deb)

if [ "${1:-}" != check ]; then
  echo "$deb"
  exit 0
fi

# Lintian: no errors (warnings are printed for the reader).
lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root' || true
lintian --fail-on error --tag-display-limit 0 "$deb" >/dev/null 2>&1 || fail "lintian reports errors"

# A scratch root with an empty package database: dpkg installs into it and removes
# from it as on a real system (the dependencies are the host's, hence --force-depends).
root=$(mktemp -d)
trap 'rm -rf "$root" "$root.log"' EXIT
chmod 755 "$root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$root" --log=/dev/null --force-depends --force-not-root --force-bad-path)
"${dpkg_root[@]}" -i "$deb" >"$root.log" 2>&1 || { cat "$root.log"; fail "dpkg could not install $deb"; }
listed=$(dpkg --root="$root" -L optigrad)
for f in /usr/bin/optigrad /usr/bin/gradtable /usr/share/optigrad/optigrad.hlp \
  /usr/share/man/man1/optigrad.1.gz /usr/share/man/man1/gradtable.1.gz \
  /usr/share/man/man1/optigrad-send.1.gz /usr/bin/optigrad-send \
  /usr/share/bash-completion/completions/gradtable /usr/share/applications/optigrad.desktop \
  /usr/share/doc/optigrad/copyright; do
  grep -qx "$f" <<<"$listed" || fail "the package does not hold $f"
  [ -e "$root$f" ] || fail "$f was not installed"
done

# The installed programs, in a clean environment with a home of their own, run by an
# ordinary user (nobody) when this script runs as root, as a user of the package would.
home="$root/home-of-user"
mkdir -p "$home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
run() { (cd / && "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" OPTIGRAD_NET=off OPTIGRAD_MOUSE=0 "$@"); }
table=$(run "$root/usr/bin/gradtable" --layout 2) || fail "the installed gradtable failed"
grep -q 'Максимум функции' <<<"$table" || fail "the installed gradtable wrote no table"
printf 'key Alt+X\ntext д\n' >"$root/script.txt"
run OPTIGRAD_HOST=headless OPTIGRAD_SCRIPT="$root/script.txt" "$root/usr/bin/optigrad" >/dev/null ||
  fail "the installed program did not start and end headless"
[ -f "$home/.local/share/optigrad/SAVE/standard.ini" ] ||
  fail "the installed program wrote no settings in the user's folder"
for page in optigrad gradtable optigrad-send; do
  man -l "$root/usr/share/man/man1/$page.1.gz" >/dev/null 2>&1 || fail "man cannot show $page(1)"
done
rm -rf "$home" "$root/script.txt"

# Removed, nothing of the package is left.
"${dpkg_root[@]}" -r optigrad >"$root.log" 2>&1 || { cat "$root.log"; fail "dpkg could not remove the package"; }
rm -f "$root.log"
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' \
  -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "removing the package left: $left"
echo "package: $deb checked (lintian, install, run, remove)"
