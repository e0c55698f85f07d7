#!/usr/bin/env bash
# The Windows builds: cross-compiles Talvara1vst.dll, the sine test instrument,
# talvara.exe and talvara-check.exe for 32-bit (build-win32) and 64-bit
# (build-win64) Windows with mingw-w64, builds the native reference
# (build-winref), and runs the checks: import and export tables always, and
# under wine the comparisons with the native build.
#
# Installs what is missing (as root or through sudo). Wine is optional: when
# it cannot be installed or run, the builds and the table checks still run
# and the wine tests are reported as skipped. A second run only rebuilds what
# changed.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# The editor's stb headers and the fonts it embeds are needed by every build.
COMPILERS=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 libstb-dev fonts-liberation fonts-dejavu-core)
WINE=(wine wine64 wine32:i386 xvfb xauth)
TARGETS=(Talvara1vst TalvaraSineTest talvara talvara-check talvara_gui)

source tools/packages.sh

install_missing() {
  command -v dpkg-query >/dev/null || return 0
  local compilers wine
  compilers=$(missing_of "${COMPILERS[@]}")
  wine=$(missing_of "${WINE[@]}")
  [ -z "$compilers$wine" ] && return 0
  export DEBIAN_FRONTEND=noninteractive
  if [ -n "$wine" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386 || true
  fi
  as_root apt-get update -qq || true
  if [ -n "$compilers" ]; then
    # shellcheck disable=SC2086
    as_root apt-get install -y -qq --no-install-recommends $compilers
  fi
  if [ -n "$wine" ]; then
    # shellcheck disable=SC2086
    as_root apt-get install -y -qq $wine >/dev/null ||
      echo "note: could not install $wine; the wine tests will be skipped"
  fi
}

configure() {
  local dir=$1; shift
  [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVARA_WINDOWS_CHECKS=ON "$@"
}

install_missing

# The cross builds run the native build's generators: the waveform-table
# generator, and the factory bank that the native build compiles.
configure build-winref -DTALVARA_TESTS=OFF -DTALVARA_BENCH=OFF
cmake --build build-winref -j "$JOBS" --target "${TARGETS[@]}" talvara-tablegen test_windows_builds
TABLEGEN=-DTALVARA_TABLEGEN=$PWD/build-winref/talvara-tablegen
BANK=-DTALVARA_PREBUILT_BANK=$PWD/build-winref/resources/FactoryBank.fxb
configure build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake "$TABLEGEN" "$BANK"
configure build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x86_64.cmake "$TABLEGEN" "$BANK"
# Build folders made before a generator existed learn its path here.
for dir in build-win32 build-win64; do
  { grep -q "^TALVARA_TABLEGEN:FILEPATH=$PWD/build-winref/talvara-tablegen$" "$dir/CMakeCache.txt" &&
    grep -q "^TALVARA_PREBUILT_BANK:FILEPATH=$PWD/build-winref/resources/FactoryBank.fxb$" "$dir/CMakeCache.txt"; } ||
    cmake -S . -B "$dir" "$TABLEGEN" "$BANK" >/dev/null
done
cmake --build build-win32 -j "$JOBS" --target "${TARGETS[@]}"
cmake --build build-win64 -j "$JOBS" --target "${TARGETS[@]}"

runner=()
if command -v wine >/dev/null; then
  # Make the prefix once, before the tests use it side by side; no .NET or web runtime is needed.
  export WINEPREFIX=$PWD/build-winref/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
  if [ ! -d "$WINEPREFIX" ]; then
    timeout 300 wine build-win64/talvara-check.exe >/dev/null 2>&1 || true
    # The wine server and desktop of that first run know no display; the
    # tests' windows need ones started under the test display.
    timeout 60 wineserver -w || true
  fi
  command -v xvfb-run >/dev/null && runner=(xvfb-run -a)
else
  echo "wine is not available: the wine tests were skipped (the cross builds and the table checks ran)"
fi
"${runner[@]}" ctest --test-dir build-winref -L windows --output-on-failure -j "$JOBS"
