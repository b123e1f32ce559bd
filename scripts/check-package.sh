#!/usr/bin/env bash
# Checks a built Debian package of ostrel: its contents and dependencies, lintian, and an
# install into a throw-away root (dpkg --root, maintainer scripts included) from which the
# programs, the manual pages and the completion are run; then its removal, which must leave
# nothing behind.
# Usage: scripts/check-package.sh build/package/ostrel_VERSION_ARCH.deb
set -euo pipefail
deb=$(realpath "$1")
fail() { echo "check-package: $*" >&2; exit 1; }

echo "-- contents (dpkg-deb -c)"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/bin/ostrel /usr/bin/ostrel-test \
  /usr/share/man/man1/ostrel.1.gz /usr/share/man/man1/ostrel-test.1.gz \
  /usr/share/bash-completion/completions/ostrel /usr/share/zsh/vendor-completions/_ostrel \
  /lib/udev/rules.d/70-ostrel.rules /usr/share/applications/ostrel-test.desktop \
  /usr/share/icons/hicolor/48x48/apps/ostrel-test.png \
  /usr/share/metainfo/org.ostrel.ostrel_test.metainfo.xml \
  /usr/share/ostrel/translations/ostrel_en.qm \
  /usr/share/doc/ostrel/copyright /usr/share/doc/ostrel/changelog.gz; do
  grep -qx "$path" <<<"$contents" || fail "$path is not in the package"
done
# Programs for tests and measurements stay out.
! grep -E '/(ostrel-mkimage|ostrel-render-icon|ostrel-measure-extraction|test_[a-z]+)$' \
  <<<"$contents" || fail "a tool for tests is in the package"

echo "-- dependencies (dpkg-shlibdeps)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libhidapi-hidraw0 libudev1 libqt6widgets6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib"
done
# Every dependency can be had from the archive (the apt lists of this machine).
apt-get install --simulate --quiet=2 "$deb" >/dev/null || fail "apt cannot install $deb"

echo "-- lintian"
lintian --fail-on error,warning "$deb"

echo "-- install into a throw-away root"
root=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$root" "$log"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The libraries come from this machine: the throw-away root holds only the package.
dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null -i "$deb" \
  >"$log" 2>&1 || { cat "$log"; fail "dpkg could not install the package"; }
[[ $(dpkg --root="$root" -s ostrel | sed -n 's/^Status: //p') == "install ok installed" ]] ||
  fail "dpkg does not count the package installed"

version=$(dpkg-deb -f "$deb" Version)
[[ $("$root/usr/bin/ostrel" --version) == "ostrel $version" ]] || fail "ostrel --version"
[[ $("$root/usr/bin/ostrel-test" --version) == "ostrel-test $version" ]] || fail "ostrel-test --version"
"$root/usr/bin/ostrel" --frame virtual info >/dev/null || fail "ostrel info on the virtual frame"
# The installed desktop tool finds its English texts beside itself (it says so when it cannot).
said=$(LANG=en_US.UTF-8 QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$root" "$root/usr/bin/ostrel-test" \
  --frame virtual --screenshot home "$root/home.png" 2>&1 | grep -v '^QStandardPaths' || true)
[[ -s $root/home.png && -z $said ]] || fail "ostrel-test in English: ${said:-no screenshot}"
rm -rf "$root/home.png" "$root/ostrel"

for page in ostrel ostrel-test; do
  text=$(MANWIDTH=80 man --warnings=all -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z $text ]] || fail "man $page: $text"
  MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" | grep -q "^NAME" ||
    fail "man $page shows no NAME"
done

offered=$(bash --norc -c 'source "$1" && COMP_LINE="ostrel firmware u" &&
  COMP_POINT=${#COMP_LINE} && _ostrel && echo "${COMPREPLY[*]}"' _ \
  "$root/usr/share/bash-completion/completions/ostrel")
[[ $offered == update ]] || fail "bash completion offers \"$offered\" for \"ostrel firmware u\""
zsh -n "$root/usr/share/zsh/vendor-completions/_ostrel" || fail "the zsh completion does not parse"
appstreamcli validate --no-net --pedantic \
  "$root/usr/share/metainfo/org.ostrel.ostrel_test.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"
desktop-file-validate --no-hints "$root/usr/share/applications/ostrel-test.desktop" ||
  fail "desktop-file-validate"

echo "-- removal"
dpkg --root="$root" --force-script-chrootless --log=/dev/null --purge ostrel >/dev/null
left=$(cd "$root" && find . -mindepth 1 -not -path './var/lib/dpkg*' -not -type d)
[[ -z $left ]] || fail "left behind after purge: $left"
echo "package checks passed: $(basename "$deb")"
