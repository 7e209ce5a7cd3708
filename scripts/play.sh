#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game (in this folder, so
# "data.sv" lives beside the project).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/quillaro
