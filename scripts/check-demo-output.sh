#!/usr/bin/env bash
# Checks the demo's files with readers that share no code with the library:
# ffprobe decodes every frame of the AVI, tiffinfo reads the TIFF, and Pillow
# opens the BMP and the TIFF, which hold the same frame and so the same pixels.
# Files of the simulated camera must also show its test picture the right
# way up: the BMP, the TIFF and a frame of the AVI that ffmpeg extracts, each
# checked by scripts/check-test-picture.py (as the live window's screenshot
# is by scripts/check-demo-live.sh). --any-picture leaves that out, for the
# files of a real camera.
# Usage: scripts/check-demo-output.sh [--any-picture] [folder] [avi-frames]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
test_picture=true
if [ "${1:-}" = --any-picture ]; then
  test_picture=false
  shift
fi
folder=${1:-vynusb3-demo-output}
expected_frames=${2:-36}
avi=$folder/recording.avi
bmp=$folder/frame.bmp
tiff=$folder/frame.tiff

fail() {
  echo "check-demo-output: $*" >&2
  exit 1
}
for file in "$avi" "$bmp" "$tiff"; do
  [ -s "$file" ] || fail "$file is missing or empty"
done

# width,height,frames decoded
read -r width height frames < <(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$avi" | tr ',' ' ') ||
  fail "ffprobe cannot read $avi"
[ "$frames" = "$expected_frames" ] || fail "$avi: ffprobe decoded $frames frames, not $expected_frames"
echo "$avi: $frames frames of $width x $height (ffprobe)"

tiffinfo "$tiff" >/dev/null || fail "tiffinfo cannot read $tiff"
echo "$tiff: read by tiffinfo"

python=$("$root/scripts/pillow-python.sh") || fail "no python3 with Pillow (python3-pil) found"
"$python" - "$bmp" "$tiff" "$width" "$height" <<'PYTHON' || fail "Pillow refused the pictures"
import sys
from PIL import Image

bmp, tiff, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
pixels = {}
for path in (bmp, tiff):
    with Image.open(path) as image:
        image.load()
        print(f"{path}: {image.format} {image.size[0]} x {image.size[1]} {image.mode} (Pillow)")
        if image.size != (width, height):
            sys.exit(f"{path} is {image.size[0]} x {image.size[1]}, the recording {width} x {height}")
        pixels[path] = image.convert("RGB").tobytes()
if pixels[bmp] != pixels[tiff]:
    sys.exit("the BMP and the TIFF of one frame hold different pixels")
PYTHON

if [ "$test_picture" = true ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  ffmpeg -v error -i "$avi" -frames:v 1 "$work/avi-frame.png" || fail "ffmpeg cannot extract a frame of $avi"
  for picture in "$bmp" "$tiff" "$work/avi-frame.png"; do
    "$python" "$root/scripts/check-test-picture.py" "$picture" || fail "$picture does not show the test picture"
  done
fi
