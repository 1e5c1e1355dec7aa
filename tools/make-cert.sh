#!/usr/bin/env bash
# Makes the test code-signing certificates once: "signer" (the maker's test name) and "other"
# (a second signer, for checks that want a specific signer name).
set -euo pipefail
dir=${1:?certificate folder}
mkdir -p "$dir"
make_one() {  # name, common name
  [ -f "$dir/$1.pem" ] && [ -f "$dir/$1.key" ] && return 0
  openssl req -x509 -newkey rsa:2048 -sha256 -nodes -days 3650 \
    -subj "/CN=$2/O=$2" \
    -addext "keyUsage=critical,digitalSignature" \
    -addext "extendedKeyUsage=codeSigning" \
    -keyout "$dir/$1.key" -out "$dir/$1.pem" >/dev/null 2>&1
}
make_one signer "Velu Wallpaper Test Signer"
make_one other "Another Test Signer"
