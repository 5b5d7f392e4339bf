#!/usr/bin/env bash
# .ci/run's own bookkeeping, with a stage table of this test's (VESK_CI_STAGES):
# a step ends at its first failed command, whichever of its commands that is,
# in a build step, a test step and the setup alike; its stage is reported
# failed and the run exits non-zero. A step whose commands all pass passes.
#
#   ci_runner_test.sh RUNNER   (the repository's .ci/run)
set -euo pipefail
runner="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The steps, each given its place (setup, build or tests): `pass` runs two
# commands that succeed, `first` two whose first fails, `last` two whose last
# fails. Each leaves PLACE.second once its second command has run, so that a
# step that went on past a failure, or did not run whole, shows.
cat >"$work/stages.sh" <<'EOF'
CI_LOGS="$CASE_DIR/logs"
STAGES=("one | the stage | $CASE_BUILD | $CASE_TESTS | the step under test")
pass() { true; touch "$CASE_DIR/$1.second"; }
first() { false; touch "$CASE_DIR/$1.second"; }
last() { touch "$CASE_DIR/$1.second"; false; }
setup() { "$CASE_SETUP" setup; }
EOF

failures=0
fail() {
  echo "FAIL $name: $*" >&2
  sed 's/^/  | /' "$dir/out" >&2
  failures=$((failures + 1))
}

# NAME SETUP BUILD TESTS EXIT LINE: the run with those steps (`-` none) must
# exit with EXIT (0, or `failed` for any other) and print LINE.
while read -r name setup build tests expected line; do
  [[ -n "$name" && "$name" != \#* ]] || continue
  dir="$work/$name"
  mkdir -p "$dir"
  rc=0
  build_step="$build build" tests_step="$tests tests"
  [[ "$tests" != - ]] || tests_step=-
  CASE_DIR="$dir" CASE_SETUP="$setup" CASE_BUILD="$build_step" CASE_TESTS="$tests_step" \
    VESK_CI_STAGES="$work/stages.sh" bash "$runner" >"$dir/out" 2>&1 || rc=$?
  if [[ "$expected" == 0 ]]; then
    ((rc == 0)) || fail "exit $rc, expected 0"
  else
    ((rc != 0)) || fail "exit 0, expected a failure"
  fi
  grep -qF -- "$line" "$dir/out" || fail "no line '$line'"
  # The steps that run: the setup; the build after a setup that passed; the
  # tests after a build that passed.
  ran=(setup)
  [[ "$setup" != pass ]] || ran+=(build)
  [[ "$setup" != pass || "$build" != pass ]] || ran+=(tests)
  for place in setup build tests; do
    declare -n step="$place"
    if [[ " ${ran[*]} " != *" $place "* ]]; then
      [[ ! -e "$dir/$place.second" ]] || fail "the $place step ran after a failure before it"
    elif [[ "$step" == pass ]]; then
      [[ -e "$dir/$place.second" ]] || fail "the passing $place step did not run whole"
    elif [[ "$step" == first ]]; then
      [[ ! -e "$dir/$place.second" ]] || fail "the $place step went on after its first command failed"
    fi
    unset -n step
  done
done <<'EOF'
# name            setup build tests expected line
build-first-fails pass  first -     failed   ===== stage the stage: build FAILED (exit 1
build-last-fails  pass  last  pass  failed   ===== stage the stage: build FAILED (exit 1
tests-first-fails pass  pass  first failed   ===== stage the stage: tests FAILED (exit 1
tests-last-fails  pass  pass  last  failed   ===== stage the stage: tests FAILED (exit 1
setup-first-fails first pass  pass  failed   CI FAILED: setup;
setup-last-fails  last  pass  pass  failed   CI FAILED: setup;
all-pass          pass  pass  pass  0        ===== stage the stage: tests ok
EOF
((failures == 0)) || { echo "$failures failures" >&2; exit 1; }
echo "ci runner: every failed step failed its stage and the run; passing steps passed"
