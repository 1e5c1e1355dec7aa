#!/usr/bin/env bash
# Makes a contact sheet of the skin images on mid-grey, so that transparency shows:
# skin-sheet.sh SKIN_DIR OUT.png. Small images
# are shown at twice their size; strips of eight frames or more are wrapped (frames.txt beside the
# images gives the frame counts). Each label is the resource id and the image's real size.
set -euo pipefail
skin=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

args=()
for png in $(ls "$skin"/*.png | sort -V); do
  id=$(basename "$png" .png)
  read -r w h < <(identify -format '%w %h\n' "$png")
  shown=$png
  frames=$(sed -n "s/^$id //p" "$skin/frames.txt" 2>/dev/null || true)
  if (( ${frames:-1} >= 8 && w > 400 )); then
    fw=$(( w / frames ))
    cols=$(( frames > 8 ? 10 : fw > 100 ? 4 : 8 ))
    convert "$png" -crop "${fw}x${h}" +repage "$work/$id-%03d.png"
    montage "$work/$id"-*.png -tile "${cols}x" -geometry +2+2 -background none "$work/$id.png"
    shown=$work/$id.png
  elif (( w <= 160 && h <= 80 )); then
    convert "$png" -scale 200% "$work/$id.png"
    shown=$work/$id.png
  fi
  args+=(-label "$id  ${w}x${h}" "$shown")
done
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
montage -background '#6b6b75' -fill white -font "$font" -pointsize 13 "${args[@]}" \
  -tile 6x -geometry '300x190>+12+10' -depth 8 -strip "$out"
