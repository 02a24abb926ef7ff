#!/usr/bin/env bash
# Installs what is missing, builds with the given preset (default: dev) and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$preset"

# Qt wants a private runtime folder; tests that open windows get their own X server from xvfb-run.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/lumetra-runtime.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"

# The player's tests play sound; a server started here stops with the tests.
pulse_pid=$("$root/scripts/start-pulseaudio.sh")
if [ -n "$pulse_pid" ]; then
    trap 'kill "$pulse_pid" 2>/dev/null || true' EXIT
fi

cd "$root"
ctest --preset "$preset" -j2

# The table reader's fuzz target, for a short fixed time; any finding fails the run. Once it is fixed,
# the input goes into fuzz/regressions/, which ctest replays.
fuzz_build="$root/build/fuzz"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root/fuzz" -B "$fuzz_build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$fuzz_build"
fuzz_work=$(mktemp -d /tmp/lumetra-fuzz.XXXXXX)
"$fuzz_build/make_table_seeds" "$fuzz_work/corpus"
cp "$root"/fuzz/regressions/* "$fuzz_work/corpus/"
if ! "$fuzz_build/table_fuzzer" -max_total_time="${LUMETRA_FUZZ_SECONDS:-60}" -rss_limit_mb=1536 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$fuzz_work/" "$fuzz_work/corpus" \
    >"$fuzz_work/log" 2>&1; then
    tail -n 60 "$fuzz_work/log"
    echo "table fuzzer: a finding; the input is kept in $fuzz_work" >&2
    exit 1
fi
grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss_mb)" "$fuzz_work/log"
rm -rf "$fuzz_work"
