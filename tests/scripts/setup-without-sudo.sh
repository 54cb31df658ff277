#!/usr/bin/env bash
# scripts/setup run by a user who is not root, on a machine without sudo and
# with a package missing: it must stop with a message naming the packages and
# the command to run as root, and touch nothing.
set -uo pipefail
setup=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
printf '#!/bin/sh\necho 1000\n' >"$stubs/id"
# Every package reads as installed except libzint-dev.
printf '#!/bin/sh\nfor a; do p=$a; done\n[ "$p" = libzint-dev ] && exit 1\nprintf "install ok installed"\n' >"$stubs/dpkg-query"
printf '#!/bin/sh\necho "apt-get must not run" >&2\nexit 99\n' >"$stubs/apt-get"
chmod +x "$stubs"/*
ln -s "$(command -v grep)" "$stubs/grep"

out=$(PATH=$stubs "$BASH" "$setup" 2>&1)
rc=$?
echo "$out"
[ "$rc" -eq 1 ] || { echo "expected exit 1, got $rc"; exit 1; }
grep -q "missing: libzint-dev$" <<<"$out" || { echo "packages not named"; exit 1; }
grep -q "sudo is not installed" <<<"$out" || { echo "cause not named"; exit 1; }
grep -q "apt-get install -y --no-install-recommends libzint-dev" <<<"$out" ||
  { echo "command not given"; exit 1; }
