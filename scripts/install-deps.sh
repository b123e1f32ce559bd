#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need; does nothing when they are
# all there. Runs apt-get through sudo when not root.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  libhidapi-dev libudev-dev nlohmann-json3-dev libsimpleini-dev libcli11-dev libpcap-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev locales
  desktop-file-utils
  scdoc man-db zsh appstream
  dpkg-dev file lintian
  libsqlite3-dev libpq-dev postgresql
  tshark
)
if [[ "${1:-}" == "--gui" ]]; then
  packages+=(qt6-base-dev fonts-noto-cjk qt6-l10n-tools qt6-tools-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Locales other than C, so that the tests can show what does not depend on the locale and that
# the desktop tool speaks the desktop's language.
locales=()
for l in zh_CN en_US; do
  locale -a 2>/dev/null | grep -qix "$l\.utf-\?8" || locales+=("$l")
done
need_locale=$(( ${#locales[@]} > 0 ))
[[ ${#missing[@]} -eq 0 && $need_locale -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo for: ${missing[*]} ${locales[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
make_locales() {
  for l in "${locales[@]}"; do "${sudo[@]}" localedef -i "$l" -f UTF-8 "$l.UTF-8"; done
}
if [[ ${#missing[@]} -eq 0 ]]; then
  make_locales
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
make_locales
