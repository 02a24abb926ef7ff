#!/bin/sh
# Runs a test in a D-Bus session of its own, with an unlocked keyring in a throw-away home, so it never
# touches the user's keyring. Without the tools the test runs alone and skips what needs a keyring.
set -eu
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    "$@"
    exit $?
fi
home=$(mktemp -d /tmp/lumetra-keyring.XXXXXX)
trap 'rm -rf "$home"' EXIT
# No display: the keyring's unlock prompt fails at once instead of waiting for a person.
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$home/data" "$home/runtime"
chmod 700 "$home/runtime"
HOME=$home XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/runtime LUMETRA_KEYRING=1 \
    dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' \
    sh "$@"
