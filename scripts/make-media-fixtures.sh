#!/usr/bin/env bash
# Regenerates the media fixtures under tests/data/media/ (committed, so neither CI nor a
# developer needs the tools below to run the tests). Every picture shows the same layout,
# upright: a red top-left quadrant, a blue right half and a bottom-left quadrant whose colour
# differs per file, so a test can check orientation and tell the files apart.
#
#   plain.heic           480x320, no thumbnail, bottom-left lime
#   rotated.heic         stored 640x480 with irot/EXIF orientation 6 (upright 480x640, bottom-left
#                        yellow) and a 384-pixel thumbnail whose bottom-left is white
#   landscape.mov        HEVC, 480x320, 2 s at 10 fps, one key frame, fades in from black over the
#                        first 0.1 s; bottom-left magenta
#   portrait.mp4         H.264, stored 320x240 with a 90-degree display matrix (upright 240x320),
#                        a key frame every 5 frames; bottom-left cyan
#   audio-only.m4a       a fifth of a second of silence: no video stream
#   preview.dng          a DNG whose JPEG preview is stored 480x320 with orientation 6
#                        (upright 320x480); bottom-left grey
#   exif-thumb.jpg       stored 600x800 with EXIF orientation 8 (upright 800x600, bottom-left
#                        lime) and an EXIF thumbnail of 300x400 stored (bottom-left white)
#   exif-thumb-square.jpg  800x600 upright, bottom-left lime, with a square EXIF thumbnail
#                        (bottom-left white) that must not be used
#
# The encoders (ffmpeg, x265 through libheif, exiftool) are only used here; the library only
# decodes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh ffmpeg libheif-dev libimage-exiftool-perl python3 g++ pkg-config

out=tests/data/media
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

g++ -O1 -o "$work/make_heif" scripts/fixtures/make_heif.cpp $(pkg-config --cflags --libs libheif)

ff() { ffmpeg -nostdin -v error -y "$@"; }

# layout WIDTH HEIGHT BOTTOM_LEFT_COLOUR OUT [extra lavfi duration options]
layout() {
    local w=$1 h=$2 colour=$3 file=$4
    ff -f lavfi -i "color=blue:s=${w}x${h}" \
       -f lavfi -i "color=red:s=$((w / 2))x$((h / 2))" \
       -f lavfi -i "color=${colour}:s=$((w / 2))x$((h / 2))" \
       -filter_complex "[0][1]overlay=0:0[a];[a][2]overlay=0:$((h / 2))" -frames:v 1 "$file"
}

# HEIC without thumbnail or orientation.
layout 480 320 lime "$work/plain.ppm"
"$work/make_heif" "$out/plain.heic" "$work/plain.ppm" 1

# HEIC turned for orientation 6 (stored a quarter turn anticlockwise), with a distinct thumbnail.
layout 480 640 yellow "$work/rotated-up.png"
layout 480 640 white "$work/rotated-thumb-up.png"
ff -i "$work/rotated-up.png" -vf transpose=2 "$work/rotated.ppm"
ff -i "$work/rotated-thumb-up.png" -vf transpose=2 "$work/rotated-thumb.ppm"
"$work/make_heif" "$out/rotated.heic" "$work/rotated.ppm" 6 "$work/rotated-thumb.ppm" 384

# video WIDTH HEIGHT COLOUR FILTER_TAIL ENCODER_ARGS... OUT
video() {
    local w=$1 h=$2 colour=$3 tail=$4
    shift 4
    ff -f lavfi -i "color=blue:s=${w}x${h}:r=10:d=2" \
       -f lavfi -i "color=red:s=$((w / 2))x$((h / 2)):r=10:d=2" \
       -f lavfi -i "color=${colour}:s=$((w / 2))x$((h / 2)):r=10:d=2" \
       -filter_complex "[0][1]overlay=0:0[a];[a][2]overlay=0:$((h / 2))${tail}" \
       -pix_fmt yuv420p "$@"
}
video 480 320 magenta ",fade=in:st=0:d=0.1" -c:v libx265 -tag:v hvc1 \
      -x265-params log-level=error:keyint=100 "$out/landscape.mov"
video 240 320 cyan ",transpose=2" -c:v libx264 -g 5 "$out/portrait.mp4"
python3 scripts/fixtures/set_rotation.py "$out/portrait.mp4" 90
ff -f lavfi -i anullsrc=r=8000:cl=mono -t 0.2 -c:a aac -b:a 8k "$out/audio-only.m4a"

# DNG with a JPEG preview stored for orientation 6.
layout 320 480 gray "$work/dng-up.png"
ff -i "$work/dng-up.png" -vf transpose=2 -q:v 4 "$work/dng-preview.jpg"
python3 scripts/fixtures/make_dng.py "$work/dng-preview.jpg" 6 "$out/preview.dng"

# JPEG with orientation 8 (stored a quarter turn clockwise) and a distinct EXIF thumbnail.
layout 800 600 lime "$work/exif-up.png"
layout 400 300 white "$work/exif-thumb-up.png"
ff -i "$work/exif-up.png" -vf transpose=1 -q:v 6 "$out/exif-thumb.jpg"
ff -i "$work/exif-thumb-up.png" -vf transpose=1 -q:v 6 "$work/exif-thumb.jpg"
exiftool -q -overwrite_original -n -Orientation=8 "-ThumbnailImage<=$work/exif-thumb.jpg" \
         "$out/exif-thumb.jpg"

# JPEG whose EXIF thumbnail has another shape than the picture.
layout 300 300 white "$work/square-thumb.png"
ff -i "$work/exif-up.png" -q:v 6 "$out/exif-thumb-square.jpg"
ff -i "$work/square-thumb.png" -q:v 6 "$work/square-thumb.jpg"
exiftool -q -overwrite_original -n -Orientation=1 "-ThumbnailImage<=$work/square-thumb.jpg" \
         "$out/exif-thumb-square.jpg"

ls -l "$out"
