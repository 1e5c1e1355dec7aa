#!/usr/bin/env bash
# Signs a PE file in place with one of the test certificates (tools/make-cert.sh).
set -euo pipefail
dir=${1:?certificate folder}; name=${2:?certificate name}; file=${3:?file}
tmp="$file.signing"
rm -f "$tmp"
osslsigncode sign -certs "$dir/$name.pem" -key "$dir/$name.key" -h sha256 \
  -n "Velu" -in "$file" -out "$tmp" >/dev/null
mv -f "$tmp" "$file"
