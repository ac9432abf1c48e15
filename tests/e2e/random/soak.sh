#!/bin/sh
# A long run of random histories, not part of the test command. Runs JOBS test processes side by
# side, each over its own seeds, for SECONDS (or HISTORIES each), and prints their summed report.
#
#   tests/e2e/random/soak.sh BUILD_DIR [--seconds S | --histories N] [--jobs J] [--first-seed N]
#                            [--steps N] [--shrink N]
set -eu

build=${1:?build folder, for example build/asan}
shift
jobs=2
first=1000
args=""
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs=$2; shift 2 ;;
    --first-seed) first=$2; shift 2 ;;
    *) args="$args $1 $2"; shift 2 ;;
  esac
done

program="$build/tests/e2e/e2e_RandomHistoryTest"
logs=$(mktemp -d)
i=0
while [ "$i" -lt "$jobs" ]; do
  # shellcheck disable=SC2086
  "$program" --gtest_filter=RandomHistorySoak.Soak --first-seed $((first + i * 100000)) $args \
    >"$logs/job-$i.log" 2>&1 &
  i=$((i + 1))
done
wait || true

grep -h '^seed .* breaks:' -A 200 "$logs"/job-*.log | sed -n '1,400p' || true
echo "logs: $logs"
grep -h '^report:' "$logs"/job-*.log | awk '
  {
    for (i = 2; i <= NF; ++i) {
      n = split($i, kv, "=");
      if (n == 2) sum[kv[1]] += kv[2];
    }
  }
  END {
    printf "soak report: histories=%d steps=%d faults=%d kills=%d passes=%d files-lost=%d invariant-breaks=%d\n",
      sum["histories"], sum["steps"], sum["faults"], sum["kills"], sum["passes"], sum["files-lost"],
      sum["invariant-breaks"]
  }'
echo "failed seeds:$(grep -h '^failed-seeds:' "$logs"/job-*.log | sed 's/^failed-seeds://' | tr '\n' ' ')"
