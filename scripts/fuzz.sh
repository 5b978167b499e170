#!/usr/bin/env bash
# Builds the libFuzzer targets in the check build (build-check/, see check-build.sh) and runs each for a bounded time,
# starting from its committed seed corpus (tests/fuzz/corpus/TARGET). New inputs go to a
# scratch folder, so the committed corpus stays as it is. A crash, a leak, a hang (one
# input running over 10 s) or memory beyond the limit fails the script; libFuzzer leaves
# the input as crash-*, leak-* or timeout-* in the working folder.
#   QK_FUZZ_SECONDS  seconds for all the targets together (default 80), shared by their weights
#                    below: the loader's two targets two shares each, the six readers of media
#                    and save data, the scan of the scripts' settings and the package tool's
#                    description one each (about 13 s and 6 s by default)
# -entropic=0: an input of the package target reaches thousands of coverage features (the
# whole loader), and the entropic scheduler's bookkeeping per feature took over 40% of the
# run; the plain scheduler runs about 1.6 times the inputs in the same time. docs/fuzzing.md
# lists what else keeps the package target fast.
set -euo pipefail
cd "$(dirname "$0")/.."
total=${QK_FUZZ_SECONDS:-80}
# target:weight.
weights="pack:2 package:2 obj:1 fnt:1 plist:1 pu:1 sound:1 save:1 json_cost:1 description:1"
shares=0
for entry in $weights; do shares=$((shares + ${entry#*:})); done

source scripts/check-build.sh
check_build --target $(for entry in $weights; do printf 'qk_fuzz_%s ' "${entry%%:*}"; done)

# The allocator's bookkeeping was a fifth of the package target's time. Each option trades:
# malloc_context_size=8: a report shows 8 frames of where a block was allocated and freed
#   (30 by default); the faulting access's own stack stays whole. Recording the stack of
#   every allocation was most of that bookkeeping.
# quarantine_size_mb=32: a freed block waits in quarantine until 32 MB more are freed (256 by
#   default) before its memory is used again; a use after free is still caught within that,
#   which is several inputs' worth of frees. The smaller quarantine keeps the memory warm
#   (fewer page faults) and the process at about 130 MB instead of 430.
# Leaks are still detected (detect_leaks=1), every input's, as before.
export ASAN_OPTIONS=detect_leaks=1:malloc_context_size=8:quarantine_size_mb=32
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for entry in $weights; do
  target=${entry%%:*}
  seconds=$((total * ${entry#*:} / shares))
  [ "$seconds" -ge 1 ] || seconds=1
  mkdir -p "$scratch/$target"
  # The words of a text format (keywords, tags, numbers that are not finite), which mutations
  # rarely spell; the pack and package targets have none.
  dictionary=()
  [ -f "tests/fuzz/dict/$target.dict" ] && dictionary=("-dict=tests/fuzz/dict/$target.dict")
  echo "fuzzing $target for ${seconds} s"
  if ! ./build-check/tests/fuzz/qk_fuzz_$target -max_total_time="$seconds" -entropic=0 -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 "${dictionary[@]}" "$scratch/$target" "tests/fuzz/corpus/$target" \
      > "$scratch/$target.log" 2>&1; then
    cat "$scratch/$target.log"
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$scratch/$target.log" || true
done
