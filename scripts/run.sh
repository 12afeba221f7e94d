#!/usr/bin/env bash
# Installs what is missing, builds the console and its tools (not the tests) and starts the
# console on the embedded default repository.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --console
scripts/build.sh --target velmora --target velmora-transfer --target velmora-report
exec build/apps/velmora "$@"
