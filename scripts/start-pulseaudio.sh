#!/usr/bin/env bash
# Makes sure a sound server answers in $XDG_RUNTIME_DIR: a machine without a sound card gets a PulseAudio
# server whose only output is a null sink, so sound plays (into nothing) in real time. Prints the pid of a
# server it started; prints nothing when one was already running or none could be started.
set -euo pipefail
if pactl info >/dev/null 2>&1; then
    exit 0
fi
if ! command -v pulseaudio >/dev/null; then
    echo "pulseaudio is not installed: sound tests run without an audio device" >&2
    exit 0
fi
pulseaudio --daemonize=no --exit-idle-time=-1 -n \
    --load="module-null-sink sink_name=nullsink" --load=module-native-protocol-unix \
    >"$XDG_RUNTIME_DIR/pulseaudio.log" 2>&1 &
pid=$!
for _ in $(seq 50); do
    if pactl info >/dev/null 2>&1; then
        echo "$pid"
        exit 0
    fi
    sleep 0.1
done
echo "PulseAudio did not start (see $XDG_RUNTIME_DIR/pulseaudio.log): sound tests run without an audio device" >&2
kill "$pid" 2>/dev/null || true
