#!/usr/bin/env bash
# scripts/check-plugin's import check on a 32-bit ARM plug-in: a list it has
# just written passes; a new import, a newer symbol version, and a library of
# the camera's that lacks a symbol each fail, naming it. A camera's copied
# root file system is searched in its lib and usr/lib and their machine
# directories; one whose C and C++ runtime is older (glibc 2.28, GCC 8's) is
# refused with one line per missing version first; a library kept elsewhere
# on the camera is named with the directory to add.
#
#   check_plugin_imports_test.sh CHECK_PLUGIN PLUGIN C_COMPILER [WORK_DIR]
#
# C_COMPILER is the cross compiler (its name gives the binutils prefix); it
# builds a scene library that lacks scene_delete, and the older runtime.
# WORK_DIR (default: $TMPDIR) holds what the test builds.
set -uo pipefail

check_plugin="$1" plugin="$2" cc="$3" work_dir="${4:-${TMPDIR:-/tmp}}"
prefix="${cc##*/}"
prefix="${prefix%gcc}"
source "$(dirname "$0")/check_plugin_test_lib.sh"
make_scratch "$work_dir" vesk-check-plugin-test
# run NAME ARGS...: check-plugin with ARGS on the plug-in, as run_into keeps
# it.
run() { local name="$1"; shift; run_into "$name" "$check_plugin" --tool-prefix "$prefix" "$@" "$plugin"; }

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

# A camera root with today's runtime in lib/<machine> and the platform in
# usr/lib: the same imports as kept.
root="$scratch/root"
mkdir -p "$root/lib/arm-linux-gnueabihf" "$root/usr/lib"
for f in "$scratch/camera"/*; do
  case "${f##*/}" in
    libpelorin-shared.so|libvideo_scene_subscriber.so|libfixmath.so) ln -s "$(readlink -f "$f")" "$root/usr/lib/${f##*/}" ;;
    libscene.so) ;;
    *) ln -s "$(readlink -f "$f")" "$root/lib/arm-linux-gnueabihf/${f##*/}" ;;
  esac
done
for d in "${dirs[@]}"; do
  [[ -n "$d" && -e "$d/libscene.so" ]] && { ln -s "$(readlink -f "$d/libscene.so")" "$root/usr/lib/libscene.so"; break; }
done
run root --imports "$scratch/kept" --camera-root "$root"
((rc == 0)) || { fail "a camera root with today's runtime: exit $rc"; cat "$scratch/root.err" >&2; }

# The same camera with its scene library kept elsewhere.
mkdir -p "$root/opt/vendor/lib"
mv "$root/usr/lib/libscene.so" "$root/opt/vendor/lib/"
run moved --imports "$scratch/kept" --camera-root "$root"
expect_failure_naming moved "the camera has it in $root/opt/vendor/lib: add that directory with --lib-path"
mv "$root/opt/vendor/lib/libscene.so" "$root/usr/lib/"

# An older runtime: each runtime library the plug-in needs, made of the
# symbols it imports from it, with the versions the older release has. A
# symbol whose version is newer than that release's is left out, as the
# loader would not find it either.
older_has() {  # VERSION: whether glibc 2.28 and GCC 8's runtime define it
  local v="$1" newest
  case "$v" in
    GLIBC_*) newest=GLIBC_2.28 ;;
    GLIBCXX_*) newest=GLIBCXX_3.4.25 ;;
    CXXABI_*) newest=CXXABI_1.3.11 ;;
    GCC_*) newest=GCC_7.0.0 ;;
    *) return 0 ;;
  esac
  [[ "$(printf '%s\n%s\n' "$v" "$newest" | sort -V | tail -n 1)" == "$newest" ]]
}
old="$scratch/old-root"
mkdir -p "$old/lib/arm-linux-gnueabihf"
cp -a "$root/usr" "$old/"
expected=()
# In the plug-in's load order, the order of the verdict's lines.
mapfile -t runtime_libs < <("${prefix}readelf" -d "$plugin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' |
                            grep -xE 'libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|ld-linux-armhf\.so\.3')
for runtime_lib in "${runtime_libs[@]}"; do
  src="$scratch/${runtime_lib}.c" map="$scratch/${runtime_lib}.map"
  : >"$src"
  declare -A nodes=()
  i=0
  while IFS=$'\t' read -r provider kind shown _; do
    [[ "$provider" == "$runtime_lib" ]] || continue
    name="${shown%@*}" version="${shown#*@}"
    older_has "$version" || continue
    i=$((i + 1))
    case "$kind" in
      FUNC*) printf 'void s%d(void) __asm__("%s");\nvoid s%d(void) {}\n' "$i" "$name" "$i" ;;
      TLS*) printf '__thread char s%d[8] __asm__("%s");\n' "$i" "$name" ;;
      *) printf 'char s%d[8] __asm__("%s");\n' "$i" "$name" ;;
    esac >>"$src"
    nodes[$version]+=" $name;"
  done < <(grep -v '^\(#\|version\)' "$scratch/kept")
  # Every version the plug-in requires of it that the older release has,
  # and the release's newest, so that the library is that release.
  while IFS=$'\t' read -r _ l version; do
    [[ "$l" == "$runtime_lib" ]] || continue
    if older_has "$version"; then
      [[ -v "nodes[$version]" ]] || nodes[$version]=""
    else
      expected+=("$version $runtime_lib")
    fi
  done < <(grep '^version' "$scratch/kept")
  case "$runtime_lib" in
    libstdc++.so.6) nodes[GLIBCXX_3.4.25]+=""; nodes[CXXABI_1.3.11]+="" ;;
    libgcc_s.so.1) nodes[GCC_7.0.0]+="" ;;
    *) nodes[GLIBC_2.28]+="" ;;
  esac
  for version in "${!nodes[@]}"; do
    if [[ -n "${nodes[$version]}" ]]; then
      printf '%s { global:%s };\n' "$version" "${nodes[$version]}"
    else
      printf '%s { };\n' "$version"
    fi
  done >"$map"
  "$cc" -shared -fPIC -nostdlib -Wl,-soname,"$runtime_lib" -Wl,--version-script,"$map" \
        -o "$old/lib/arm-linux-gnueabihf/$runtime_lib" -x c "$src" ||
    fail "cannot build the older $runtime_lib"
  unset nodes
done
((${#expected[@]} > 0)) || fail "the plug-in needs nothing that glibc 2.28 and GCC 8 lack: the older runtime tests nothing"
run older --imports "$scratch/kept" --camera-root "$old"
((rc == 1)) || fail "older runtime: exit $rc, expected 1"
for ((k = 0; k < ${#expected[@]}; k++)); do
  line="$(sed -n "$((k + 1))p" "$scratch/older.err")"
  version="${expected[$k]% *}" runtime_lib="${expected[$k]#* }"
  [[ "$line" == "check-plugin: $plugin: needs $version ("?*"), which the camera's $runtime_lib lacks" ]] ||
    fail "older runtime: line $((k + 1)) of the verdict does not say that $runtime_lib lacks $version: $line"
done
line="$(sed -n "$((${#expected[@]} + 1))p" "$scratch/older.err")"
[[ "$line" != *": needs "* ]] || fail "older runtime: more version lines than missing versions: $line"
if ((failures)); then cat "$scratch/older.err" >&2; fi

((failures == 0)) || exit 1
echo "check-plugin's import check: passes its own list and a camera root, fails on a new import, a newer version, a missing symbol, a library kept elsewhere and an older runtime (${#expected[@]} versions)"
