#!/usr/bin/env bash
# Renders the PNG icons from the SVG; run it after a change to the SVG and check the PNGs in.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for size in 48 256; do
  rsvg-convert -w "$size" -h "$size" org.tamsel.Tamsel.svg -o "org.tamsel.Tamsel-$size.png"
done
