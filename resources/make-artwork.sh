#!/usr/bin/env bash
# Draws the built-in skin (768 x 512 baseline JPEG, 3 components) and the program icon at 32 x 32
# (built in) and 256 x 256 (installed in the icon theme).
# Needs ImageMagick (only to redraw them; the committed files are what the program uses).
set -euo pipefail
cd "$(dirname "$0")"
convert -size 768x512 gradient:'#0a1630'-'#1d4e78' \
  \( -size 768x512 radial-gradient:'#3a7bb055'-'#00000000' -geometry +0+0 \) -compose over -composite \
  -fill none -stroke '#5fb3d455' -strokewidth 2 \
  -draw "path 'M 0,300 C 160,230 300,380 460,300 S 700,240 768,280'" \
  -draw "path 'M 0,330 C 170,260 310,410 470,330 S 700,270 768,310'" \
  -stroke '#8fd3ea33' -strokewidth 1 \
  -draw "path 'M 0,360 C 180,290 320,440 480,360 S 700,300 768,340'" \
  -stroke none -fill '#ffffff14' -draw "roundrectangle 372,14 624,318 10,10" \
  -fill '#e6f7fb' -draw "rectangle 372,322 768,512" \
  -fill '#bfe9f2' -draw "rectangle 372,322 768,326" \
  -type TrueColor -colorspace sRGB -interlace none -sampling-factor 2x2 -quality 90 \
  -strip skin.jpg
convert -size 32x32 xc:none \
  -fill '#1d4e78' -draw "roundrectangle 1,1 30,30 6,6" \
  -fill '#5fd3ff' -draw "polygon 11,8 11,24 24,16" \
  -colors 256 -strip icon.png
# The same icon drawn large for the desktop's icon theme (256 x 256), every measure times eight.
convert -size 256x256 xc:none \
  -fill '#1d4e78' -draw "roundrectangle 8,8 247,247 48,48" \
  -fill '#5fd3ff' -draw "polygon 88,64 88,192 192,128" \
  -strip icon-256.png
