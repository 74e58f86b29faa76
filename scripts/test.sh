#!/usr/bin/env bash
# Sets everything up on a fresh machine and runs every test: the normal build
# (with the browser build in chromium when emscripten and chromium are there),
# then the Debian package (built, checked by lintian, installed, run and removed),
# then the unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer,
# then each fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
jobs=$(nproc)

scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOPTIGRAD_WERROR=ON
# (Among the tests: the core links the support layer only and gradtable holds no
# dialogs or windows, scripts/check-links.sh; scripts/fuzz.sh checks its targets.)
ctest --test-dir build --output-on-failure -j"$jobs"

# The Debian package: lintian, installed into a scratch root, run there, removed.
scripts/package.sh check

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DOPTIGRAD_SANITIZE=ON -DOPTIGRAD_BENCH=OFF -DOPTIGRAD_WERROR=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

# Every fuzz target for a short, bounded time (scripts/fuzz.sh SECONDS runs them longer).
scripts/fuzz.sh 20
