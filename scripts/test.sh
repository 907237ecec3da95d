#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: a normal build and one
# with AddressSanitizer and UndefinedBehaviorSanitizer; then the tests that run threads once more
# built with ThreadSanitizer. Warnings are errors, and the sources must keep the layout of
# .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

echo "== layout (clang-format)"
find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror

echo "== normal build"
bash scripts/build.sh build-tests -DTAMSEL_WERROR=ON -DTAMSEL_TESTS=ON
ctest --test-dir build-tests --output-on-failure -j "$jobs"

echo "== widget tests on Wayland (weston, headless)"
bash scripts/wayland-tests.sh build-tests "$jobs"

echo "== sanitizer build"
bash scripts/build.sh build-sanitize -DTAMSEL_WERROR=ON -DTAMSEL_SANITIZE=ON -DTAMSEL_TESTS=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# Only the tests labelled "threads" are built and run. Qt and GLib are not instrumented: the
# suppressions leave their insides unchecked, never our code. Forked children (the starts of the
# test servers) must live on to exec.
echo "== ThreadSanitizer build (the tests that run threads)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMSEL_WERROR=ON \
  -DTAMSEL_TSAN=ON -DTAMSEL_TESTS=ON >/dev/null
cmake --build build-tsan --target threaded_tests
TSAN_OPTIONS="suppressions=$PWD/tests/support/tsan.supp die_after_fork=0" \
  ctest --test-dir build-tsan -L threads --output-on-failure -j "$jobs"
