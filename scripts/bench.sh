#!/usr/bin/env bash
# Builds every benchmark under bench/ in RelWithDebInfo (the project's default
# build type, -O2: what users build), in its own folder (not the test build,
# which carries sanitizers), and runs each one in turn. Ends with a line
# counting the aims met and missed.
#   bash scripts/bench.sh            build into build-bench/ and run all
#   BENCH_BUILD_DIR=dir bash scripts/bench.sh
# Figures depend on the machine and its load: run it on an idle machine.
# A benchmark whose scene cannot be set up as asked fails (exit status 1), as
# does one that misses an aim, alone or here; so does this run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
BUILD_DIR=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_BENCH=ON -DMORVA_SANITIZE= -DMORVA_FUZZ=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target benchmarks

export QT_QPA_PLATFORM=offscreen
status=0
verdicts=$(mktemp)
trap 'rm -f "$verdicts"' EXIT
for bench in "$BUILD_DIR"/bench/bench_*; do
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  echo
  echo "== $(basename "$bench")"
  # With pipefail the pipe fails when the benchmark does.
  if ! case "$(basename "$bench")" in
    # Shows into a native window: a private X server of its own.
    bench_preview)
      QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$bench" ;;
    *) "$bench" ;;
  esac | tee -a "$verdicts"; then
    status=1
  fi
done
# Each aim is judged once, where it is measured, and a line may judge
# several: each "[goal ...: met]" marker counts one aim (a summary shows
# figures again without one).
met=$(grep -o ': met]' "$verdicts" | wc -l)
missed=$(grep -o ': MISSED]' "$verdicts" | wc -l)
echo
echo "aims: $met met, $missed MISSED"
[ "$missed" -eq 0 ] || status=1
exit $status
