#!/usr/bin/env bash
# Makes the 7z archives the extraction tests open: sound ones, damaged ones, password-protected
# ones and ones whose item paths climb out of the folder.
# Usage: make-archive-fixtures.sh <7zz> <output folder>
set -euo pipefail
sevenzip=$(realpath "$1")
out=$(realpath -m "$2")
work=$out/input

rm -rf "$work"
mkdir -p "$work" "$out"
7z() { "$sevenzip" -bso0 -bsp0 "$@"; }
pack() {  # archive, then 7zz switches and files (run in $work/tree)
  local archive=$out/$1
  shift
  rm -f "$archive"
  7z a -t7z -m0=lzma2 "$archive" "$@"
}

# A tree with sub-folders, an empty file, an empty folder, a read-only file and a Unicode name.
tree=$work/tree
mkdir -p "$tree/docs/deep/nested" "$tree/emptydir"
printf 'Velu config readme\r\nsecond line\r\n' > "$tree/readme.txt"
for i in $(seq 1 40); do printf 'guide line %d: install, repair, remove\n' "$i"; done > "$tree/docs/guide.txt"
for i in $(seq 0 11); do for b in $(seq 0 255); do printf "\\x$(printf %02x "$b")"; done; done \
  > "$tree/docs/deep/nested/data.bin"
printf '<?xml version="1.0"?>\n<config name="配置"/>\n' > "$tree/配置.xml"
: > "$tree/empty.txt"
printf 'read only\n' > "$tree/locked.txt"
chmod 444 "$tree/locked.txt"
touch -d '2020-01-02 03:04:05 UTC' "$tree/readme.txt" "$tree/docs/guide.txt" "$tree/配置.xml" \
  "$tree/empty.txt" "$tree/locked.txt"
touch -d '2019-07-08 09:10:11 UTC' "$tree/docs/deep/nested/data.bin"
(cd "$tree" && pack tree.7z readme.txt docs emptydir 配置.xml empty.txt locked.txt)

# One incompressible file, so the archive spans several 4096-byte blocks and a remainder.
head -c 20000 /dev/urandom > "$work/random.bin"
(cd "$work" && pack big.7z random.bin)

# Exactly two 4096-byte blocks, not an archive.
head -c 8192 /dev/urandom > "$out/blocks.bin"

# An item read from standard input carries no name.
pack stdin.7z -si < "$tree/readme.txt"

printf 'this is not an archive\n' > "$out/notarchive.7z"

size=$(stat -c %s "$out/tree.7z")
head -c $((size / 2)) "$out/tree.7z" > "$out/truncated.7z"

# Four inverted bytes in the middle of the packed data, which lies between the 32-byte start
# header and the next header (its offset is the eight bytes at 12).
cp "$out/tree.7z" "$out/corrupt.7z"
next=$(od -An -tu8 -j12 -N8 "$out/tree.7z" | tr -d ' ')
offset=$((32 + next / 2))
for byte in $(od -An -tu1 -j"$offset" -N4 "$out/tree.7z"); do
  printf "\\x$(printf %02x $((255 - byte)))"
done | dd of="$out/corrupt.7z" bs=1 seek="$offset" conv=notrunc status=none

printf 'secret data\n' > "$work/secret.txt"
(cd "$work" && pack password.7z -pVelu secret.txt && pack password-headers.7z -pVelu -mhe=on secret.txt)

# Items whose paths would leave the output folder.
escape() {  # archive, item path (as read from standard input)
  rm -f "$out/$1"
  7z a -t7z -m0=lzma2 "$out/$1" -si"$2" < "$work/secret.txt"
}
escape escape-parent.7z '../evil.txt'
escape escape-nested.7z 'sub/../../evil.txt'
escape escape-rooted.7z '/evil.txt'
escape escape-drive.7z 'C:evil.txt'
escape escape-stream.7z 'a:evil.txt'
# Backslashes are no separators in a 7z name.
escape backslash.7z 'a\..\..\evil.txt'
