#!/bin/sh
# Draws the wordmark picture (1959 x 559, transparent background) into assets/quillmere-wordmark.png.
# Needs ImageMagick and the DejaVu fonts (scripts/setup.sh installs both).
set -eu
root=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
out="$root/assets/quillmere-wordmark.png"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# A rounded accent tile holding a feather, then the name beside it in the accent colour, which
# reads on both the dark and the light navigation panel.
convert -size 1959x559 xc:none \
    -fill '#a370ff' -draw 'roundrectangle 40,100 399,459 80,80' \
    -fill '#f5f7fa' -draw "path 'M 120,420 C 150,300 230,180 350,130 C 330,250 250,350 150,400 Z'" \
    -fill '#a370ff' -draw "path 'M 128,420 C 190,330 250,250 320,170 L 326,176 C 262,258 200,338 138,424 Z'" \
    -font "$font" -pointsize 250 -fill '#a370ff' -stroke none \
    -gravity west -annotate +450+0 'Quillmere' \
    -define png:color-type=6 "PNG32:$out"
identify "$out"
