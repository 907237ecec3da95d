#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: a normal build and one
# with AddressSanitizer and UndefinedBehaviorSanitizer. Warnings are errors, and the sources must
# keep the layout of .clang-format.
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
