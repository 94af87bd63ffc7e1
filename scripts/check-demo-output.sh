#!/usr/bin/env bash
# Checks the demo's files with readers that share no code with the library:
# ffprobe decodes every frame of the AVI, tiffinfo reads the TIFF, and Pillow
# opens the BMP and the TIFF, which hold the same frame and so the same pixels.
# Usage: scripts/check-demo-output.sh [folder] [avi-frames]
set -euo pipefail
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

# Debian's python3-pil belongs to /usr/bin/python3, which another python3 on
# the path (a virtual environment, pyenv) may hide.
python=
for candidate in /usr/bin/python3 "$(command -v python3 || true)"; do
  if [ -x "$candidate" ] && "$candidate" -c 'import PIL.Image' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || fail "no python3 with Pillow (python3-pil) found"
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
