#!/usr/bin/env bash
# Installs what is missing, builds, and starts the date reminder. Arguments: an event file to
# load (optional).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DTAMSEL_TESTS=OFF
exec ./build/src/app/tamsel "$@"
