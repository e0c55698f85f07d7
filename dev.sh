#!/usr/bin/env bash
# One entry for setting up, building, running and testing.
#   ./dev.sh run        install what is missing, build, render the demo phrase (build/demo.wav, .png)
#                       and write the editor's twelve pages beside it (build/editor-page0.png ...)
#   ./dev.sh test       install what is missing, build, run every test
#   ./dev.sh sanitize   the tests again, built with address and undefined-behaviour sanitizers
#   ./dev.sh bench      build and run the benchmarks
#   ./dev.sh fuzz       coverage-guided fuzzing of every reader with clang's libFuzzer, FUZZ_SECONDS each
#   ./dev.sh tsan       the multi-threaded tests and talvara validate, built with the thread sanitizer
#   ./dev.sh format     format the tracked C++ files (.clang-format); --check only reports, failing on a difference
set -euo pipefail
cd "$(dirname "$0")"

# Needed to build and test.
REQUIRED=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libstb-dev fonts-liberation fonts-dejavu-core
  libx11-dev libxext-dev libxtst-dev libxfixes-dev xvfb xauth)
# Real VST 2 instruments the host tool is tested against, and the browser that opens
# the presets page; without them those tests skip.
OPTIONAL=(amsynth chromium)

JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# Compiler warnings fail the build, as in CI; TALVARA_WERROR=OFF ./dev.sh ... to look past them.
WERROR=${TALVARA_WERROR:-ON}

source tools/packages.sh

install_missing() {
  command -v dpkg-query >/dev/null || return 0
  local required optional
  required=$(missing_of "${REQUIRED[@]}")
  optional=$(missing_of "${OPTIONAL[@]}")
  [ -z "$required$optional" ] && return 0
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq || true
  if [ -n "$required" ]; then
    # shellcheck disable=SC2086
    as_root apt-get install -y -qq --no-install-recommends $required
  fi
  if [ -n "$optional" ]; then
    # shellcheck disable=SC2086
    as_root apt-get install -y -qq --no-install-recommends $optional ||
      echo "note: optional packages not installed ($optional); the tests that use them will skip"
  fi
}

# Configures DIR with the given options when it is new or when they differ
# from the ones it was last configured with (kept in DIR/dev-options), so
# each verb gets the build it asks for; then builds.
configure_and_build() {
  local dir=$1; shift
  local options="$*"
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/dev-options" 2>/dev/null)" != "$options" ]; then
    # A fresh cache, so options dropped from the list do not linger in it.
    rm -f "$dir/CMakeCache.txt"
    cmake -S . -B "$dir" -G Ninja "$@"
    printf '%s' "$options" > "$dir/dev-options"
  fi
  cmake --build "$dir" -j "$JOBS"
}

# As configure_and_build, but builds only the named targets (a space-separated list).
configure_and_build_targets() {
  local dir=$1 targets=$2; shift 2
  local options="$*"
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/dev-options" 2>/dev/null)" != "$options" ]; then
    rm -f "$dir/CMakeCache.txt"
    cmake -S . -B "$dir" -G Ninja "$@"
    printf '%s' "$options" > "$dir/dev-options"
  fi
  # shellcheck disable=SC2086
  cmake --build "$dir" -j "$JOBS" --target $targets
}

case "${1:-}" in
  run)
    install_missing
    configure_and_build build -DTALVARA_WERROR="$WERROR"
    ./build/talvara demo build/Talvara1vst.so build/demo.wav --seed 1
    ./build/talvara screenshot build/Talvara1vst.so build/editor.png --all-pages
    ;;
  test)
    install_missing
    configure_and_build build -DTALVARA_WERROR="$WERROR"
    ctest --test-dir build --output-on-failure -j "$JOBS"
    ;;
  sanitize)
    install_missing
    # -O1 with line tables: quicker to build than a full optimised build, and
    # the reports still name file and line.
    configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
      -DTALVARA_SANITIZE=ON -DTALVARA_BENCH=OFF -DTALVARA_WERROR="$WERROR"
    UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-sanitize --output-on-failure -j "$JOBS"
    ;;
  fuzz)
    install_missing
    if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed"; then
      export DEBIAN_FRONTEND=noninteractive
      as_root apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev >/dev/null 2>&1 || true
    fi
    if ! command -v clang++ >/dev/null; then
      echo "note: clang is not available; the readers are fuzzed only by the replay test"
      exit 0
    fi
    [ -f build-fuzz/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVARA_SANITIZE=ON -DTALVARA_BENCH=OFF \
      -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
    readers=(chunk fxb state params patch smf banktext spi spf)
    cmake --build build-fuzz -j "$JOBS" --target "${readers[@]/#/fuzz_}"
    for r in "${readers[@]}"; do
      echo "fuzzing the $r reader for ${FUZZ_SECONDS:-20} s"
      log=build-fuzz/fuzz_"$r".log
      status=0
      (cd build-fuzz && ./tests/fuzz/fuzz_"$r" -max_total_time="${FUZZ_SECONDS:-20}" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1) > "$log" 2>&1 || status=$?
      grep -E "^(stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)" "$log" || true
      if [ "$status" -ne 0 ]; then
        tail -40 "$log"
        echo "fuzzing found a fault in the $r reader (crash input saved in build-fuzz/)"
        exit 1
      fi
    done
    ;;
  tsan)
    install_missing
    # Only what runs here: the tests that call from several threads, the
    # library and the tool. A report ends the run with the sanitizer's code.
    tsan_tests=(test_processing test_bank_files test_host_expectations test_multi_filter test_SPThemePicture test_synth_params)
    configure_and_build_targets build-tsan "Talvara1vst talvara ${tsan_tests[*]}" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
      -DTALVARA_TSAN=ON -DTALVARA_BENCH=OFF
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
    for t in "${tsan_tests[@]}"; do
      echo "thread sanitizer: $t"
      ./build-tsan/tests/"$t" --gtest_brief=1
    done
    # The rack positions show an empty text on purpose for their unused values.
    # Without a display of its own the editor check gets a virtual one.
    display=()
    [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null && display=(xvfb-run -a)
    "${display[@]}" ./build-tsan/talvara validate build-tsan/Talvara1vst.so --strict \
      --seconds "${VALIDATE_SECONDS:-0.5}" --editor --allow-empty 341-347
    ;;
  format)
    # The formatter of the Debian release, so every machine formats alike.
    if [ -z "$(command -v clang-format)" ] && command -v dpkg-query >/dev/null; then
      export DEBIAN_FRONTEND=noninteractive
      as_root apt-get install -y -qq --no-install-recommends clang-format >/dev/null
    fi
    mapfile -t sources < <(git ls-files '*.cpp' '*.h')
    if [ "${2:-}" = "--check" ]; then
      printf '%s\0' "${sources[@]}" | xargs -0 -P "$JOBS" -n 16 clang-format --dry-run -Werror
      echo "format: ${#sources[@]} files as .clang-format lays them out"
    else
      printf '%s\0' "${sources[@]}" | xargs -0 -P "$JOBS" -n 16 clang-format -i
    fi
    ;;
  bench)
    install_missing
    configure_and_build build -DTALVARA_WERROR="$WERROR"
    for b in build/bench/*_bench; do [ -x "$b" ] && "$b"; done
    ;;
  *)
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
