#!/usr/bin/env bash
# Prints the path of a python3 that has Pillow. Debian's python3-pil belongs
# to /usr/bin/python3, which another python3 on the path (a virtual
# environment, pyenv) may hide.
set -euo pipefail
for candidate in /usr/bin/python3 "$(command -v python3 || true)"; do
  if [ -x "$candidate" ] && "$candidate" -c 'import PIL.Image' 2>/dev/null; then
    echo "$candidate"
    exit 0
  fi
done
echo "no python3 with Pillow (python3-pil) found" >&2
exit 1
