#!/usr/bin/env bash
# Runs the demo with its live window on a virtual X server of its own (Xvfb)
# against the simulated camera, takes a screenshot of the window while it
# streams, and checks that the window shows the test picture the right way
# up with the measured frame rate drawn over it, and that the demo ends well.
# Exits 77 (skipped) when Xvfb is not installed.
# Usage: scripts/check-demo-live.sh DEMO OUTPUT-FOLDER [SCREENSHOT.png]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 DEMO OUTPUT-FOLDER [SCREENSHOT.png]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$1
folder=$2
screenshot=${3:-$folder/live-window.png}
seconds=4
# How long the server and the demo may take to show something: generous, a
# limit for a loaded machine, not a speed figure.
limit=60

fail() {
  echo "check-demo-live: $*" >&2
  [ -s "${log:-}" ] && sed 's/^/  demo: /' "$log" >&2
  exit 1
}
if ! command -v Xvfb >/dev/null; then
  echo "check-demo-live: Xvfb is not installed: skipped"
  exit 77
fi
command -v import >/dev/null || fail "ImageMagick's import is not installed"
python=$("$root/scripts/pillow-python.sh") || fail "no python3 with Pillow (python3-pil) found"

mkdir -p "$folder"
work=$(mktemp -d)
server=
demo_pid=
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq $((limit * 10))); do
  grep -q . "$work/display" 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
  sleep 0.1
done
display=:$(head -n1 "$work/display")
[ "$display" != ":" ] || fail "Xvfb gave no display within $limit s"

log=$work/demo.log
DISPLAY=$display VYNUSB3_BACKEND=sim "$demo" --live --seconds "$seconds" --output "$folder" >"$log" 2>&1 &
demo_pid=$!
# The window streams, and the rate is drawn, once the second second began.
window=
for _ in $(seq $((limit * 10))); do
  window=$(sed -n 's/^Live window \(0x[0-9a-f]*\) .*/\1/p' "$log")
  [ -n "$window" ] && grep -q '^ *2 s:' "$log" && break
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || fail "the demo opened no live window"
grep -q '^ *2 s:' "$log" || fail "the demo did not stream for two seconds"
import -display "$display" -window "$window" "$screenshot" || fail "import cannot take a screenshot of $window"
status=0
wait "$demo_pid" || status=$?
demo_pid=
[ "$status" = 0 ] || fail "the demo ended with $status"
echo "$screenshot: screenshot of the live window $window on $display"

"$python" "$root/scripts/check-test-picture.py" "$screenshot" || fail "the live window does not show the test picture"
"$python" - "$screenshot" <<'PYTHON' || fail "the live window shows no frame rate"
import sys
from PIL import Image

# The rate is drawn in pure white at the top right; the test picture has no
# level above 242, so only the overlay makes such pixels.
with Image.open(sys.argv[1]) as image:
    picture = image.convert("RGB")
width, height = picture.size
corner = picture.crop((width // 2, 0, width, height // 4))
white = sum(1 for pixel in corner.getdata() if min(pixel) >= 250)
if white < 20:
    sys.exit(f"{white} white pixels at the top right, where the frame rate is drawn")
print(f"{sys.argv[1]}: the frame rate is drawn ({white} white pixels at the top right)")
PYTHON
