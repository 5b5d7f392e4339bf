# What the tests of scripts/check-plugin share, sourced by them: a scratch
# folder of their own, a count of failures, check-plugin run with its
# status and output kept, and the checks of its verdict.
#
#   source "$(dirname "$0")/check_plugin_test_lib.sh"
#   make_scratch "$work_dir" vesk-check-plugin-test
#   run() { local name="$1"; shift; run_into "$name" "$check_plugin" "$@"; }

# make_scratch WORK_DIR NAME: $scratch, a new folder in WORK_DIR (made when
# missing), removed with everything in it at exit.
make_scratch() {
  mkdir -p "$1"
  scratch="$(mktemp -d "$1/$2.XXXXXX")" || exit 1
  trap 'rm -rf "$scratch"' EXIT
}

failures=0
fail() { printf 'FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }

# run_into NAME COMMAND...: COMMAND's exit status in $rc, its output in
# $scratch/NAME.out and .err.
run_into() {
  local name="$1"; shift
  "$@" >"$scratch/$name.out" 2>"$scratch/$name.err"
  rc=$?
}
expect_pass() {  # NAME TEXT
  ((rc == 0)) || { fail "$1: exit $rc, expected 0:"; cat "$scratch/$1.err" >&2; return; }
  grep -qF -- "$2" "$scratch/$1.out" || { fail "$1: the verdict does not say '$2':"; cat "$scratch/$1.out" >&2; }
}
expect_failure_naming() {  # NAME TEXT
  ((rc == 1)) || fail "$1: exit $rc, expected 1"
  grep -qF -- "$2" "$scratch/$1.err" || { fail "$1: standard error does not name '$2':"; cat "$scratch/$1.err" >&2; }
}
