#!/usr/bin/env bash
# Installs every Debian package Lumetra needs to build, run and test, when any is missing.
# Safe to run again: it does nothing when all are present.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ ccache pkg-config clang-format clang-tidy
  # the table reader's fuzz target (libFuzzer and the sanitizers' runtime)
  clang libclang-rt-14-dev
  # toolkit
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-svg-dev qt6-image-formats-plugins
  qt6-multimedia-dev qt6-networkauth-dev qtkeychain-qt6-dev
  # the keyring QtKeychain talks to (libsecret is loaded at run time), and a private bus for its test
  gnome-keyring libsecret-1-0 dbus-daemon
  # data, pictures, media, network
  libsqlite3-dev libopencv-imgproc-dev libturbojpeg0-dev
  libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev libswresample-dev libavutil-dev
  libarchive-dev libcurl4-openssl-dev libgmime-3.0-dev libssl-dev
  # running and testing: a display, sound, media tools, PDF and picture tools
  xvfb xauth libgl1-mesa-dri mesa-utils fonts-dejavu-core
  pulseaudio pulseaudio-utils gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  ffmpeg imagemagick poppler-utils
  # a headless browser that loads the generated web albums
  chromium
  # local mail servers for the mail tests
  dovecot-pop3d python3-aiosmtpd openssl iproute2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
