#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need.
# Runs as root on Debian 12; does nothing when everything is already there.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ ccache pkg-config git lld
  # libraries
  qtbase5-dev qttools5-dev qttools5-dev-tools libqt5svg5-dev qttranslations5-l10n
  libspdlog-dev libfmt-dev zlib1g-dev libdeflate-dev
  # refresh-token protection through the desktop's Secret Service
  qt5keychain-dev
  # tests and benchmarks; locales for the tests that run in a locale with a decimal comma
  libgtest-dev libgmock-dev googletest libbenchmark-dev locales
  # fuzzing: clang with libFuzzer and the sanitizer runtimes, llvm-symbolizer for readable reports
  clang libclang-rt-dev llvm
  python3 python3-can python3-canmatrix tshark
  # installing a Python package for scripts: pip from its wheel into a virtual environment (the
  # system's own site-packages are off limits to pip)
  python3-pip python3-pip-whl python3-venv
  # running the window without a display; fonts for Latin and Chinese text and the emoji some
  # texts carry
  xvfb xauth fonts-noto-cjk fonts-dejavu-core fonts-noto-color-emoji
  # synthetic key presses and clicks for the program under Xvfb; setsid, so that a run of the
  # program that times out in a test ends with everything it started
  libx11-dev util-linux
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Locales the tests switch to. Enabled in /etc/locale.gen, so that regenerating the locales
# later keeps them.
locales_needed=("de_DE.UTF-8 UTF-8")
regenerate=0
for entry in "${locales_needed[@]}"; do
  name=${entry%% *}
  if ! locale -a 2>/dev/null | grep -qix "${name/UTF-8/utf8}"; then
    if grep -qx "# *${entry}" /etc/locale.gen; then
      sed -i "s/^# *${entry}\$/${entry}/" /etc/locale.gen
    elif ! grep -qx "${entry}" /etc/locale.gen; then
      echo "${entry}" >> /etc/locale.gen
    fi
    regenerate=1
  fi
done
if [ $regenerate -eq 1 ]; then
  echo "Generating locales: ${locales_needed[*]}"
  locale-gen
fi
