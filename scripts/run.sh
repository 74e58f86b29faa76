#!/usr/bin/env bash
# Sets everything up and starts the program. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ -x build/optigrad ]; then
  exec build/optigrad "$@"
fi
exec build/gradtable "$@"
