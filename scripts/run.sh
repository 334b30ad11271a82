#!/usr/bin/env bash
# Set-up, then the whole main job offline: builds Magrove against the bundled demo site
# (tools/demo-site), starts the site on loopback, and starts Magrove. Closing the window
# stops the site.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build/demo
ca=$PWD/$build/demo-ca.pem
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMAGROVE_BUILD_TESTS=OFF -DMAGROVE_BUILD_BENCH=OFF \
  -DMAGROVE_SEARCH_SITE=https://127.0.0.1:8443 \
  -DMAGROVE_UPDATE_SITE=http://127.0.0.1:8080 \
  -DMAGROVE_CA_BUNDLE="$ca" >/dev/null
cmake --build "$build" -j "$(nproc)" --target magrove magrove-demo-site

# The site makes a fresh certificate at each start and writes it where the program looks.
rm -f "$ca"
"$build/tools/demo-site/magrove-demo-site" --search-port 8443 --update-port 8080 --ca-file "$ca" &
site=$!
trap 'kill "$site" 2>/dev/null || true; wait "$site" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [[ -s $ca ]] && break
  kill -0 "$site" 2>/dev/null || { echo "the demo site did not start" >&2; exit 1; }
  sleep 0.1
done

"$build/src/app/qt/magrove"
