#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang and libFuzzer (with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60), starting from its seed
# corpus (and its dictionary fuzz/<target>.dict, if there is one). New inputs collect in build-fuzz/corpus/<target>/; an input that crashes a target or
# breaks one of its rules is saved in build-fuzz/findings/ and the script fails. Copy such an
# input into fuzz/corpus/<target>/ once it is mended: the test command replays those corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/install-deps.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DTAMSEL_FUZZ=ON -DTAMSEL_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

mkdir -p build-fuzz/findings
failed=()
for target in scan import date number settings recovery; do
  echo "== fuzz_$target for ${seconds}s"
  mkdir -p "build-fuzz/corpus/$target"
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  if ! ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
      "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=4096 -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix="build-fuzz/findings/$target-" \
      "build-fuzz/corpus/$target" "fuzz/corpus/$target" 2>"build-fuzz/fuzz_$target.log"; then
    failed+=("$target")
    tail -n 30 "build-fuzz/fuzz_$target.log"
  fi
  grep -E '^stat::number_of_executed_units|^Done' "build-fuzz/fuzz_$target.log" || true
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "findings in: ${failed[*]} (see build-fuzz/findings/)"
  exit 1
fi
echo "no findings"
