#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it from the build folder.
# Runs as root on Debian 12, from anywhere inside the repository. Without a display the program
# runs under Xvfb, a virtual screen. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tarvo_studio

app=build/app/TarvoStudio
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$app" "$@"
fi
echo "No display found: starting Tarvo Studio on a virtual screen (Xvfb)."
exec xvfb-run -a -s "-screen 0 1600x1000x24" "$app" "$@"
