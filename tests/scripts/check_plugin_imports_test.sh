#!/usr/bin/env bash
# scripts/check-plugin's import check on a 32-bit ARM plug-in: a list it has
# just written passes; a new import, a newer symbol version, and a library of
# the camera's that lacks a symbol each fail, naming it.
#
#   check_plugin_imports_test.sh CHECK_PLUGIN PLUGIN C_COMPILER
#
# C_COMPILER is the cross compiler (its name gives the binutils prefix); it
# builds a scene library that lacks scene_delete.
set -uo pipefail

check_plugin="$1" plugin="$2" cc="$3"
prefix="${cc##*/}"
prefix="${prefix%gcc}"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vesk-check-plugin-test.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { printf 'FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }
# run NAME ARGS...: check-plugin with ARGS; its exit status in $rc, its
# standard error in $scratch/NAME.err.
run() {
  local name="$1"; shift
  "$check_plugin" --tool-prefix "$prefix" "$@" "$plugin" >"$scratch/$name.out" 2>"$scratch/$name.err"
  rc=$?
}
expect_failure_naming() {  # NAME TEXT
  ((rc == 1)) || fail "$1: exit $rc, expected 1"
  grep -qF -- "$2" "$scratch/$1.err" || { fail "$1: standard error does not name '$2':"; cat "$scratch/$1.err" >&2; }
}

run write --imports "$scratch/kept" --write-imports
((rc == 0)) || { fail "writing the list: exit $rc"; cat "$scratch/write.err" >&2; }
run same --imports "$scratch/kept"
((rc == 0)) || { fail "the list just written: exit $rc"; cat "$scratch/same.err" >&2; }

# A kept list without sqrt: the plug-in now imports it anew.
grep -v $'^libm.so.6\tFUNC\tsqrt@' "$scratch/kept" >"$scratch/no-sqrt"
cmp -s "$scratch/kept" "$scratch/no-sqrt" && fail "the written list has no sqrt line"
run new-import --imports "$scratch/no-sqrt"
expect_failure_naming new-import $'+libm.so.6\tFUNC\tsqrt@GLIBC_2.4'

# A kept list whose newest C++ runtime version is gone: the plug-in now
# requires a newer one than was pinned.
newest="$(grep $'^version\tlibstdc++.so.6\t' "$scratch/kept" | tail -n 1)"
[[ -n "$newest" ]] || fail "the written list names no libstdc++ version"
grep -vxF -- "$newest" "$scratch/kept" >"$scratch/older"
run newer-version --imports "$scratch/older"
expect_failure_naming newer-version "+$newest"

# The camera's libraries, but its scene library lacks scene_delete.
mkdir "$scratch/camera"
runpath="$("${prefix}readelf" -d "$plugin" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')"
runtime="$(dirname "$("$cc" -print-file-name=libc.so.6)")"
IFS=: read -r -a dirs <<<"$runpath:$runtime"
for d in "${dirs[@]}"; do
  [[ -n "$d" ]] && for f in "$d"/*.so*; do [[ -e "$f" ]] && ln -sf "$f" "$scratch/camera/"; done
done
rm -f "$scratch/camera/libscene.so"
cat >"$scratch/scene.c" <<'SRC'
void* scene_copy_from_area(void* area) { return area; }
int scene_get_prop(void* scene, int property, void** value) { (void)scene; (void)property; (void)value; return 0; }
void* scene_next_object(void* scene, void* object) { (void)scene; (void)object; return 0; }
int scene_get_obj_prop(void* object, int property, void** value) { (void)object; (void)property; (void)value; return -1; }
SRC
"$cc" -shared -fPIC -Wl,-soname,libscene.so -o "$scratch/camera/libscene.so" "$scratch/scene.c" ||
  fail "cannot build the scene library without scene_delete"
run camera --imports "$scratch/kept" --lib-path "$scratch/camera"
expect_failure_naming camera "scene_delete (from any needed library)"

((failures == 0)) || exit 1
echo "check-plugin's import check: passes its own list, fails on a new import, a newer version and a missing symbol"
