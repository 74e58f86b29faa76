#!/usr/bin/env bash
# The program in a browser tab (WebAssembly, with Debian's emscripten):
#   scripts/web.sh              builds the page in build-web/page: optigrad.html (.js,
#                               .wasm and .data: the fonts and the help) and favicon.png
#   scripts/web.sh serve [PORT] builds, then serves the page on http://127.0.0.1:PORT/
#                               (8000 unless given) until Ctrl+C
#   scripts/web.sh picture [FILE] builds, then writes the picture of the page in a
#                               chromium tab after the typical request (default
#                               docs/screens/web-tab.png, the README's)
# OPTIGRAD_WEB_OPT sets the optimisation level (default -Oz: the page is built for size).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The optimiser of Debian's emscripten finds its JavaScript modules here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
opt=${OPTIGRAD_WEB_OPT:--Oz}
gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
# The build-time generators (fonts, help) run here: a native tree of them first.
tools=build-web/native-tools
if [ ! -f "$tools/CMakeCache.txt" ]; then
  cmake -S . -B "$tools" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DOPTIGRAD_TESTS=OFF \
    -DOPTIGRAD_BENCH=OFF >/dev/null
fi
cmake --build "$tools" -j"$(nproc)" --target fontgen helpc iconmake

flags=(-DCMAKE_BUILD_TYPE=Release -DOPTIGRAD_WERROR=ON "-DOPTIGRAD_BUILD_TOOLS=$PWD/$tools" "-DCMAKE_CXX_FLAGS_RELEASE=$opt -DNDEBUG"
       "-DCMAKE_EXE_LINKER_FLAGS_RELEASE=$opt")
if [ ! -f build-web/CMakeCache.txt ]; then
  emcmake cmake -S . -B build-web "${gen[@]}" "${flags[@]}" >/dev/null
else
  emcmake cmake -S . -B build-web "${flags[@]}" >/dev/null
fi
cmake --build build-web -j"$(nproc)"

if [ "${1:-}" = picture ]; then
  exec python3 tests/web/tab_picture.py build-web/page "${2:-docs/screens/web-tab.png}"
fi
if [ "${1:-}" = serve ]; then
  port=${2:-8000}
  echo "optigrad: http://127.0.0.1:$port/ (Ctrl+C ends)"
  exec python3 tests/web/serve.py build-web/page "$port"
fi
