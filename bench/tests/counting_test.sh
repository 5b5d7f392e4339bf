#!/bin/bash
# The instruction counts of bench/run --callgrind cover the measured calls
# alone: a case (the block's handler and processing, their floors, and the
# host's output) counted after 1 or after 11 set-up calls, and over 20 or 40
# measured calls, gives the same figure per call. Set-up calls that were
# counted, or a division by any other number than the calls made, would move
# it by a half or more.
#
#   bench/tests/counting_test.sh BUILD_DIR
set -euo pipefail

run="$(dirname "$0")/../run"
build="$1"
status=0
for name in BM_handler/16 BM_process/16 BM_handler_floor/16 BM_process_floor/16 \
  BM_host_output/16; do
  figures=()
  for setting in "20 1" "20 11" "40 1"; do
    read -r iterations warm_up <<<"$setting"
    figure=$("$run" --build "$build" --count "$name" --iterations "$iterations" \
      --warm-up "$warm_up" | awk '{ print $2 }')
    echo "$name: $figure instructions per call over $iterations calls after $warm_up set-up calls"
    figures+=("$figure")
  done
  # Heap placement moves a call by a few instructions; a counted warm-up
  # would add a whole call's worth for every two measured ones.
  if ! awk -v a="${figures[0]}" -v b="${figures[1]}" -v c="${figures[2]}" 'BEGIN {
         if (a <= 0) exit 1
         for (i = 0; i < 2; ++i) { x = (i == 0 ? b : c); d = (x - a) / a; if (d < 0) d = -d; if (d > 0.01) exit 1 }
       }'; then
    echo "FAIL: $name: the figures differ by more than 1 %" >&2
    status=1
  fi
done
exit "$status"
