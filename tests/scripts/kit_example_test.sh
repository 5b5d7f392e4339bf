#!/usr/bin/env bash
# The block kit as an integrator uses it: installed from a build
# (cmake --install BUILD --component block-kit), the example block built
# from a copy outside the tree against it (find_package(PelorinBlocks)),
# the result passed by the kit's check-plugin, and run behind the kit's
# VeskBlock in the kit's pelorin-run --graph, fed by the kit's
# video-scene-sim replaying recorded scenes. Every limit line must carry its
# values, and a scene with a moving object must give a limit below the
# configured maximum.
#
#   kit_example_test.sh SOURCE_DIR BUILD_DIR WORK_DIR [TOOLCHAIN [EMULATOR...]]
#
# SOURCE_DIR is the tree (for the example and the recording), BUILD_DIR a
# build of it, WORK_DIR where the kit, the copy and its build go (emptied
# first). For a cross build, TOOLCHAIN names the kit's toolchain file the
# copy is built with (arm-linux-gnueabihf.cmake) and the kit's programs run
# under EMULATOR.
set -euo pipefail

source_dir="$1" build_dir="$2" work="$3"
toolchain="${4:-}"
emulator=("${@:5}")
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
kit="$work/kit"
example="$work/exposure-limit"
fail() { echo "kit_example_test: $*" >&2; exit 1; }

cmake --install "$build_dir" --component block-kit --prefix "$kit" >"$work/install.log"
for f in include/pelorin/pelorin.h include/vesk/payloads.h include/vesk/payload_layout.h \
         lib/libpelorin-shared.so lib/libvesk-connection.so bin/pelorin-run bin/video-scene-sim \
         bin/video-scene-record bin/check-plugin lib/cmake/PelorinBlocks/PelorinBlocksConfig.cmake; do
  [[ -e "$kit/$f" ]] || fail "the kit has no $f"
done

cp -r "$source_dir/examples/exposure-limit" "$example"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cross=()
[[ -z "$toolchain" ]] ||
  cross=(-DCMAKE_TOOLCHAIN_FILE="$kit/lib/cmake/PelorinBlocks/toolchains/$toolchain")
cmake -S "$example" -B "$example/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$kit" "${cross[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "the copied example does not configure against the kit"; }
cmake --build "$example/build" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "the copied example does not build against the kit"; }
block="$example/build/libexposure-limit.so"
"$kit/bin/check-plugin" "$block"

channel=6
cat >"$work/graph.json" <<EOF
{"plugins": ["kit/lib/libvesk-connection.so", "exposure-limit/build/libexposure-limit.so"],
 "blocks": [
   {"name": "vesk", "type": "VeskBlock",
    "config": {"width": 768, "height": 576, "channel_num": $channel, "debug_box": false}},
   {"name": "limit", "type": "ExposureLimitBlock",
    "config": {"max_blur_px": 2, "max_exposure_us": 40000}}],
 "connections": [{"from": "vesk.object_pixel_velocities", "to": "limit.object_pixel_velocities"}]}
EOF

runtime_dir="$(mktemp -d "$work/runtime.XXXXXX")"
export VIDEO_SCENE_RUNTIME_DIR="$runtime_dir"
# The host ends by itself after 20 speed publications; the service replays
# the recording over and over until then.
"${emulator[@]}" "$kit/bin/video-scene-sim" --channel "$channel" --loop \
  --replay "$source_dir/tests/tools/video-scene-record/data/pedestrians.jsonl" \
  >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
status=0
timeout 300 "${emulator[@]}" "$kit/bin/pelorin-run" --graph "$work/graph.json" --max-messages 20 \
  </dev/null >"$work/lines.jsonl" 2>"$work/host.err" || status=$?
kill -TERM "$sim" 2>/dev/null || true
wait "$sim" || true
((status == 0)) || { cat "$work/host.err" >&2; fail "pelorin-run exited $status"; }

limits="$(grep -c '"block":"limit","port":"exposure_limit"' "$work/lines.jsonl" || true)"
((limits > 0)) || { cat "$work/lines.jsonl" >&2; fail "no exposure_limit line"; }
bad="$(grep '"block":"limit"' "$work/lines.jsonl" |
       grep -vcE '^\{"block":"limit","port":"exposure_limit","timestamp":[0-9]+,"fastest_px_s":[0-9.e+-]+,"exposure_us":[0-9]+\}$' || true)"
((bad == 0)) || { grep '"block":"limit"' "$work/lines.jsonl" >&2; fail "$bad limit lines without their values"; }
grep -qE '"block":"limit".*"exposure_us":([0-9]{1,4}|[1-3][0-9]{4})\}' "$work/lines.jsonl" ||
  { cat "$work/lines.jsonl" >&2; fail "no limit below 40000 us: the moving people reached no limit"; }
echo "kit_example_test: the example built from the kit in $kit passed check-plugin and gave $limits limit lines behind the VeskBlock"
