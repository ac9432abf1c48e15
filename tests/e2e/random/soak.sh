#!/bin/sh
# A long run of random histories, not part of the test command. Runs JOBS test processes side by
# side, each over its own seeds, for SECONDS (or HISTORIES each), and prints their summed report.
#
#   tests/e2e/random/soak.sh BUILD_DIR [--seconds S | --histories N] [--jobs J] [--first-seed N]
#                            [--steps N] [--shrink N] [--twins 1] [--races 0] [--watch 1]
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

program="$build/tests/e2e/e2e_tests"
logs=$(mktemp -d)
i=0
while [ "$i" -lt "$jobs" ]; do
  # shellcheck disable=SC2086
  ( "$program" --gtest_filter=RandomHistorySoak.Soak --first-seed $((first + i * 100000)) $args \
      >"$logs/job-$i.log" 2>&1
    echo $? >"$logs/job-$i.exit" ) &
  i=$((i + 1))
done
wait

grep -h '^seed .* breaks:' -A 200 "$logs"/job-*.log | sed -n '1,400p' || true
echo "logs: $logs"
# A job that crashed or was stopped prints no report: its histories would go uncounted, so say so
# and count the seed it was running as failed.
unfinished=""
i=0
while [ "$i" -lt "$jobs" ]; do
  if ! grep -q '^report:' "$logs/job-$i.log"; then
    last=$(grep -h '^seed [0-9]*: histories=' "$logs/job-$i.log" | tail -n 1 | sed 's/^seed \([0-9]*\):.*/\1/')
    running=$((${last:-$((first + i * 100000 - 1))} + 1))
    echo "job $i ended without a report (exit $(cat "$logs/job-$i.exit")) while on seed $running"
    unfinished="$unfinished $running"
  fi
  i=$((i + 1))
done
# The finished histories of every job, from their per-seed lines (a job without a report too).
grep -h '^seed [0-9]*: histories=' "$logs"/job-*.log | sed 's/^seed [0-9]*://' | awk -v unfinished="$unfinished" '
  {
    for (i = 1; i <= NF; ++i) {
      n = split($i, kv, "=");
      if (n == 2) sum[kv[1]] += kv[2];
    }
  }
  END {
    printf "soak report: histories=%d steps=%d faults=%d kills=%d writes-during-passes=%d passes=%d files-lost=%d invariant-breaks=%d unfinished-jobs=%d\n",
      sum["histories"], sum["steps"], sum["faults"], sum["kills"], sum["writes-during-passes"],
      sum["passes"], sum["files-lost"], sum["invariant-breaks"], split(unfinished, u, " ")
  }'
echo "failed seeds:$(grep -h '^failed-seeds:' "$logs"/job-*.log | sed 's/^failed-seeds://' | tr '\n' ' ')$unfinished"
# Breaks by invariant, for sorting them into classes.
echo "breaks by invariant:"
awk '/^seed [0-9]* breaks:$/ { inside = 1; next }
     /^seed [0-9]*, [0-9]* steps$/ { inside = 0 }
     inside && /^  [a-z][a-z ]*: / { sub(/^  /, ""); sub(/:.*/, ""); print }' "$logs"/job-*.log |
  sort | uniq -c | sort -rn
