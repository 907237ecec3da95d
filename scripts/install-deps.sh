#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, if any is missing;
# packages named as arguments are added (scripts/fuzz.sh names clang and libFuzzer's runtime).
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config qt6-base-dev libsodium-dev libssl-dev libgtest-dev
          qtkeychain-qt6-dev radicale python3-caldav openssl
          libqt6test6 qt6-qpa-plugins fonts-dejavu-core clang-format
          libical-dev python3-icalendar python3-vobject desktop-file-utils appstream man-db shared-mime-info libglib2.0-bin
          file weston qt6-wayland dbus-daemon dunst xvfb libxxhash-dev xandikos "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
