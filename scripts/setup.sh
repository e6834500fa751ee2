#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the dev servers need.
# Safe to run again: only what is missing is installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-tidy
  libcurl4-openssl-dev libssl-dev openssl
  libasio-dev nlohmann-json3-dev libzip-dev zip unzip
  libutfcpp-dev libglm-dev libcli11-dev libfmt-dev
  libbox2d-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  openjdk-17-jdk-headless
  python3 ca-certificates
  libsdl2-dev
  libsndfile1-dev
  libpango1.0-dev libcairo2-dev
  fonts-noto-cjk fonts-tlwg-loma-otf fonts-dejavu-core
  librsvg2-bin
  xvfb xauth xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
