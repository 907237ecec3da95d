#!/usr/bin/env bash
# Installs what is missing, builds, and starts the date reminder. With no event file named, it
# starts on a sample file of example events (made once, beside the user's other data).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DTAMSEL_TESTS=OFF
if [ $# -eq 0 ]; then
  sample="${XDG_DATA_HOME:-$HOME/.local/share}/tamsel-sample.tms"
  mkdir -p "$(dirname "$sample")"
  [ -e "$sample" ] || ./build/src/app/tamsel-cli sample "$sample"
  set -- "$sample"
fi
# The program takes its whole command line as one path.
exec ./build/src/app/tamsel "$*"
