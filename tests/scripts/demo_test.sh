#!/usr/bin/env bash
# Runs scripts/demo as a user would without a terminal and checks what it
# shows and keeps.
#
#   demo_test.sh DEMO BUILD_DIR CASE
#
#   publications  types off once publications show, on once the cleared
#                 publication shows, stops the demo with SIGTERM once scenes
#                 show again; checks the readable lines, the JSON file and
#                 the picture
#   no-input      standard input at its end from the start: still a bounded run
#   errors        bad arguments exit 2, programs not built exit 1, each with
#                 a message naming the problem
#   video         the default run: the sample video of opencv-doc, its size
#                 read by the demo, the picture over its last frame, the
#                 annotated video printed last; skipped
#                 (exit 77) where that package is not installed
#
# The first two play generated scenes, which every build can serve.
#
# VESK_RUN_PREFIX (the emulator for a cross-built tree) passes through to
# the demo.
set -uo pipefail

demo="$1" build_dir="$2" case_name="$3"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vesk-demo-test.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { printf 'FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }
expect_line() {  # FILE REGEX WHAT
  grep -Eq "$2" "$1" || fail "$3: no line matching /$2/ in $1"
}

# Lines the demo prints for a publication of three objects, with the
# exposure limit computed from it.
readonly SCENE_LINE='^t=[0-9]+\.[0-9]{2}s  3 objects  speeds px/s: [0-9]+\.[0-9] [0-9]+\.[0-9] [0-9]+\.[0-9]  limit [0-9]+\.[0-9] ms$'
readonly CLEARED_LINE='^outputs off \(cleared\)$'

# wait_for_lines FILE REGEX COUNT SECONDS [AFTER]: true once FILE has COUNT
# such lines (after the first line matching the regular expression AFTER,
# when given).
wait_for_lines() {
  local tries=$(($4 * 10)) found
  while ((tries-- > 0)); do
    if [[ $# -ge 5 ]]; then
      found="$(sed -n "/$5/,\$p" "$1" 2>/dev/null | grep -Ec "$2")"
    else
      found="$(grep -Ec "$2" "$1" 2>/dev/null)"
    fi
    ((${found:-0} >= $3)) && return 0
    sleep 0.1
  done
  return 1
}

# The path the demo printed after LABEL.
printed_path() { sed -n "s/^$2: //p" "$1" | tail -n 1; }

check_files() {  # STDOUT_FILE OUTPUT_DIR
  local out="$1" dir="$2" json svg
  json="$(printed_path "$out" 'raw JSON lines')"
  svg="$(printed_path "$out" 'picture (SVG)')"
  [[ "$json" == "$dir/publications.jsonl" ]] || fail "JSON path printed as \"$json\""
  [[ "$svg" == "$dir/vesk.svg" ]] || fail "SVG path printed as \"$svg\""
  [[ -s "$json" ]] || { fail "no JSON lines in $json"; return; }
  # Every raw line is one publication, as pelorin-run wrote it.
  local bad
  bad="$(grep -Evc '^\{"block":"vesk","port":"object_(pixel_velocities",("cleared":true,)?"timestamp":[0-9]+,"values":\[.*\]|bounding_boxes",("cleared":true,)?("timestamp":[0-9]+,)?"count":[0-9]+,"boxes":\[.*\])\}$|^\{"block":"limit","port":"exposure_limit","timestamp":[0-9]+,"fastest_px_s":[0-9.e+]+,"exposure_us":[0-9]+\}$' "$json")"
  [[ "$bad" == 0 ]] || fail "$bad lines of $json are not publications"
  local speeds readable shown
  speeds="$(grep -c '"port":"object_pixel_velocities"' "$json")"
  shown="$(printed_path "$out" 'publications on object_pixel_velocities')"
  [[ "$shown" == "$speeds" ]] || fail "printed $shown publications, the file has $speeds"
  # The limit block answers every publication of speeds, cleared ones too.
  local limits
  limits="$(grep -c '"port":"exposure_limit"' "$json")"
  [[ "$limits" == "$speeds" ]] || fail "$limits exposure limits for $speeds publications"
  # One readable line per speeds publication, cleared ones included.
  readable="$(grep -Ec '^t=|^outputs off' "$out")"
  [[ "$readable" == "$speeds" ]] || fail "$readable readable lines for $speeds publications"
  head -n 1 "$json" | grep -q '^{"block":"vesk","port":"object_bounding_boxes","count":1,' ||
    fail "the JSON lines do not start with the construction's debug box"
  [[ -s "$svg" ]] || { fail "no picture at $svg"; return; }
  sed -n 2p "$svg" | grep -q '^<svg xmlns="http://www.w3.org/2000/svg"' ||
    fail "the picture's root element is not <svg>"
  grep -q '<rect x="0" y="0" width="640" height="480"' "$svg" ||
    fail "the picture has no 640 x 480 frame"
  grep -q 'class="box"' "$svg" || fail "the picture shows no box"
  grep -q '<polyline class="speed"' "$svg" || fail "the picture plots no speeds"
  grep -q '>limit.exposure_limit.exposure_us ([0-9]* publications)</text>' "$svg" && grep -q '<polyline class="plot"' "$svg" || fail "the picture plots no exposure limit"
  [[ "$(tail -n 1 "$svg")" == "</svg>" ]] || fail "the picture does not end with </svg>"
  [[ "$(grep -c '<svg' "$svg")" == "$(grep -c '</svg>' "$svg")" ]] ||
    fail "the picture's <svg> elements are not all closed"
}

case "$case_name" in
  publications)
    # Long enough for any machine; the demo is stopped as Ctrl-C would, once
    # scenes came back after on.
    out="$scratch/stdout" dir="$scratch/out"
    mkfifo "$scratch/input"
    bash "$demo" --source generated --seconds 120 --no-build --build-dir "$build_dir" \
      --output-dir "$dir" \
      <"$scratch/input" >"$out" 2>"$scratch/stderr" &
    demo_pid=$!
    # Typed the way a user would: once something is shown. A subshell, so
    # that a demo which ended early fails the checks below instead of
    # killing this script with SIGPIPE.
    (
      # A few scenes on each side, so the picture has lines to draw.
      wait_for_lines "$out" "$SCENE_LINE" 3 60 && echo off
      wait_for_lines "$out" "$CLEARED_LINE" 1 30 && sleep 0.5 && echo on
      wait_for_lines "$out" "$SCENE_LINE" 3 30 '^outputs off'
      kill -TERM "$demo_pid"
    ) >"$scratch/input"
    status=0
    wait "$demo_pid" || status=$?
    [[ "$status" == 0 ]] || fail "demo exit status $status"
    expect_line "$scratch/stderr" '^demo: stopping$' "stop on SIGTERM"
    expect_line "$out" '^start: 1 box on the boxes port \(the debug box\)$' "construction"
    expect_line "$out" "$SCENE_LINE" "scenes"
    expect_line "$out" "$CLEARED_LINE" "off"
    # Scenes before off, and again after on.
    sed -n '/^outputs off (cleared)$/,$p' "$out" | grep -Eq "$SCENE_LINE" ||
      fail "no scene shown after on"
    sed -n '1,/^outputs off (cleared)$/p' "$out" | grep -Eq "$SCENE_LINE" ||
      fail "no scene shown before off"
    grep -q '"cleared":true,"timestamp":[0-9]*,"values":\[\]' "$dir/publications.jsonl" ||
      fail "the cleared publication is not in the JSON lines"
    check_files "$out" "$dir"
    expect_line "$scratch/stderr" '^demo: serving channel 1 at ' "service start"
    ;;
  no-input)
    out="$scratch/stdout" dir="$scratch/out"
    status=0
    bash "$demo" --source generated --seconds 6 --objects 2 --channel 7 --no-build \
      --build-dir "$build_dir" --output-dir "$dir" </dev/null >"$out" 2>"$scratch/stderr" ||
      status=$?
    [[ "$status" == 0 ]] || fail "demo exit status $status"
    expect_line "$out" '^t=[0-9.]+s  2 objects  speeds px/s: [0-9.]+ [0-9.]+  limit [0-9.]+ ms$' "scenes"
    grep -q 'outputs off' "$out" && fail "outputs switched off without input"
    expect_line "$scratch/stderr" '^demo: serving channel 7 at ' "service start"
    [[ -s "$dir/video-scene-sim.log" ]] || fail "no service log"
    ;;
  errors)
    run() {  # EXPECTED_STATUS MESSAGE_REGEX ARGS...
      local expected="$1" message="$2" status=0
      shift 2
      bash "$demo" "$@" </dev/null >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
      [[ "$status" == "$expected" ]] || fail "demo $*: exit status $status, not $expected"
      grep -Eq -e "$message" "$scratch/stderr" ||
        fail "demo $*: no message /$message/ in: $(cat "$scratch/stderr")"
    }
    run 2 'unknown argument: --frames' --frames 3
    run 2 '--seconds needs a number of seconds, not "soon"' --seconds soon
    run 2 '--channel needs a channel 0..255, not "256"' --channel 256
    run 2 '--objects needs a value' --objects
    run 2 '--source needs video or generated, not "film"' --source film
    run 2 '--video needs a file' --video=
    run 1 "$scratch/nothing/src/libvesk-connection.so is not built" \
      --no-build --build-dir "$scratch/nothing"
    status=0
    bash "$demo" --help >"$scratch/stdout" 2>&1 || status=$?
    [[ "$status" == 0 ]] || fail "--help exit status $status"
    for option in --seconds --source --video --objects --channel --rate --output-dir \
                  --build-dir --no-build; do
      grep -q -- "$option" "$scratch/stdout" || fail "--help does not name $option"
    done
    grep -q '^Example: scripts/demo ' "$scratch/stdout" || fail "--help has no example"
    ;;
  video)
    sample=/usr/share/doc/opencv-doc/examples/data/vtest.avi
    if [[ ! -f "$sample" ]]; then
      echo "skipped: the sample video $sample is not here (Debian package opencv-doc," \
           "which scripts/demo and CI install; the test command's set-up does not)"
      exit 77
    fi
    out="$scratch/stdout" dir="$scratch/out"
    status=0
    bash "$demo" --seconds 8 --channel 5 --no-build --build-dir "$build_dir" \
      --output-dir "$dir" </dev/null >"$out" 2>"$scratch/stderr" || status=$?
    [[ "$status" == 0 ]] || fail "demo exit status $status"
    expect_line "$scratch/stderr" \
      '^demo: serving channel 5 at .* \(video vtest\.avi, 768 x 576 at 10 frames a second\)$' \
      "service start"
    expect_line "$scratch/stderr" '^demo: running VeskBlock \(768 x 576, channel 5\) for 8s, feeding ExposureLimitBlock' \
      "the block's frame from the probe"
    # People walk in and out: scenes with different numbers of them.
    counts="$(sed -n 's/^t=[0-9.]*s  \([0-9]*\) objects\{0,1\}  .*/\1/p' "$out" | sort -u | wc -l)"
    ((counts >= 3)) || fail "only $counts different object counts shown"
    # 8 s of a 10 frames a second video, each frame one scene.
    [[ "$(printed_path "$out" 'publications on object_pixel_velocities')" -ge 40 ]] ||
      fail "fewer than 40 publications"
    svg="$dir/vesk.svg"
    [[ "$(printed_path "$out" 'last frame (PNG)')" == "$dir/frame.png" ]] ||
      fail "no last frame printed"
    head -c 8 "$dir/frame.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a' ||
      fail "$dir/frame.png is not a PNG image"
    grep -q '<rect x="0" y="0" width="768" height="576"' "$svg" ||
      fail "the picture has no 768 x 576 frame"
    grep -q '<image id="background" x="0" y="0" width="768" height="576" preserveAspectRatio="none" href="data:image/png;base64,iVBORw0KGgo' "$svg" ||
      fail "the picture does not embed the last frame"
    grep -q 'class="box"' "$svg" || fail "the picture shows no box"
    grep -q '<polyline class="speed"' "$svg" || fail "the picture plots no speeds"
    grep -q '>limit.exposure_limit.exposure_us ([0-9]* publications)</text>' "$svg" && grep -q '<polyline class="plot"' "$svg" || fail "the picture plots no exposure limit"
    [[ "$(tail -n 1 "$svg")" == "</svg>" ]] || fail "the picture does not end with </svg>"
    # The annotated video comes last, Motion-JPEG in AVI; its frames are
    # looked at by video-annotate's own tests.
    avi="$dir/vesk.avi"
    [[ "$(tail -n 1 "$out")" == "annotated video (Motion-JPEG AVI): $avi" ]] ||
      fail "the demo does not end with the annotated video's path"
    [[ "$(head -c 4 "$avi")" == RIFF && "$(head -c 12 "$avi" | tail -c 4)" == "AVI " ]] ||
      fail "$avi is not an AVI file"
    head -c 4096 "$avi" | grep -aq MJPG || fail "$avi is not Motion-JPEG"
    [[ "$(printed_path "$out" 'scene recording')" == "$dir/scenes.jsonl" ]] ||
      fail "no scene recording printed"
    ;;
  *) fail "unknown case $case_name" ;;
esac

if ((failures)); then
  for f in stdout stderr; do
    [[ -f "$scratch/$f" ]] && { echo "--- demo $f:"; cat "$scratch/$f"; }
  done
  exit 1
fi
echo "ok: $case_name"
