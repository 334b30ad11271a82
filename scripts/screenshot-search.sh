#!/usr/bin/env bash
# Saves docs/screenshot-search.png: the real window with a filled result list after a whole
# search against the bundled demo site (offscreen, no X server needed).
# Usage: scripts/screenshot-search.sh [build-dir] [output.png] [keyword]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
out=${2:-docs/screenshot-search.png}
keyword=${3:-猫 电影}
cmake --preset dev >/dev/null 2>&1 || true
cmake --build "$build" --target magrove-demo-shot
mkdir -p "$(dirname "$out")"
QT_QPA_PLATFORM=offscreen "$build/tools/demo-site/magrove-demo-shot" "$out" "$keyword"
echo "saved $out" >&2
