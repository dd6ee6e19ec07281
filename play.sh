#!/usr/bin/env bash
# Sets up, builds and starts Floebrawl. Arguments are passed on to the game.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh build
cd build/Floebrawl
exec ./floebrawl "$@"
