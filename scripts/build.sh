#!/usr/bin/env bash
# Configures and builds with the given preset (default: dev), using ccache so that a fresh checkout
# in another folder still hits the cache.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cd "$root"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
