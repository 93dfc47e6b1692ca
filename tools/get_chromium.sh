#!/bin/sh
# SPDX-License-Identifier: MIT
# Chromium's headless shell for the browser tests, unpacked aside into
# build-web/chromium (or $1) from Debian's packages: chromium-common cannot
# be installed on a machine with luit 2.0 (it breaks the x11-utils that
# chromium-common depends on), but the shell runs from an unpacked copy once
# its libraries are installed. Needs root for the libraries (apt-get).
set -eu
dest=${1:-build-web/chromium}
shell=$dest/usr/lib/chromium/chromium-headless-shell
if [ -x "$shell" ]; then
    echo "$shell"
    exit 0
fi
apt-cache show chromium-headless-shell >/dev/null 2>&1 || apt-get update -qq
deps=$(apt-cache depends chromium-headless-shell | awk '/Depends:/{print $2}' | grep -v '^chromium-common$' | sort -u)
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $deps >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && apt-get download chromium-headless-shell chromium-common >/dev/null)
mkdir -p "$dest"
for f in "$tmp"/chromium-headless-shell_*.deb "$tmp"/chromium-common_*.deb; do dpkg-deb -x "$f" "$dest"; done
"$shell" --version >&2
echo "$shell"
