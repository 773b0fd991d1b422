#!/usr/bin/env bash
# Installs what is needed, builds the plug-in, the standalone program and the two launchers,
# installs the VST3 bundle into ~/.vst3 and starts the standalone program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)" --target Fathomrig_VST3 Fathomrig_Standalone \
  KorvaneLauncher KorvaneInstaller

artefacts="$build/Fathomrig_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Korvane-Fathomrig.vst3"
cp -r "$artefacts/VST3/Korvane-Fathomrig.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Korvane-Fathomrig.vst3"
exec "$artefacts/Standalone/Fathomrig" "$@"
