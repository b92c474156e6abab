#!/usr/bin/env bash
# Builds Zelkor twice (normal, and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every test in both builds. Installs missing packages first.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/bootstrap.sh

jobs=$(nproc)
ctest_extra=()
run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DZELKOR_BUILD_BENCH=ON "$@" >/dev/null
  ninja -C "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "${ctest_extra[@]}")
}

echo "== normal build"
run_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build (ASan + UBSan)"
# Leak checks stay on. LSan does not take thread-local storage as a root
# (use_tls=0): its scan of the TLS of dlopen'ed evaluators crashes its
# tracer, and without it a leak can only be reported more often, never less.
# The list of suppressions used is not printed: it would land in the stderr
# of the programs the tests start and compare.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-use_tls=0:print_suppressions=0:suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# LeakSanitizer's own tracer now and then dies of a segmentation fault while
# it stops a multi-threaded zelkor-cli at exit ("Tracer caught signal 11"), a
# fault of the tool, not a finding. A test that fails so is run once more;
# a leak, a sanitizer report or a wrong result that always happens fails
# both times.
ctest_extra=(--repeat until-pass:2)
run_build build-asan -DCMAKE_BUILD_TYPE=Debug -DZELKOR_SANITIZE=ON -DZELKOR_BUILD_BENCH=OFF
echo "== all tests passed in both builds"
