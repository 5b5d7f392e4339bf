#!/usr/bin/env bash
# scripts/check-plugin on a block library of each processor (armhf, armel,
# aarch64, and x86-64 for the link rules alone), built here with that
# processor's compiler: a library made with the camera's link rules passes
# without an import list; one with a second export, one linked lazily, one
# without RELRO and one that needs a library the camera does not promise
# each fail, naming the fault. On the ARM processors an import list of
# another processor is refused and never overwritten, the advice to renew
# a list names that list, and a camera whose C++ runtime lacks a version
# is refused with that version first.
#
#   check_plugin_processors_test.sh CHECK_PLUGIN [WORK_DIR]
#
# A processor whose compiler is not installed is left out, and said so.
set -uo pipefail

check_plugin="$1" work_dir="${2:-${TMPDIR:-/tmp}}"
source "$(dirname "$0")/check_plugin_test_lib.sh"
make_scratch "$work_dir" vesk-check-plugin-processors
# run NAME ARGS...: check-plugin with ARGS, as run_into keeps it.
run() { local name="$1"; shift; run_into "$name" "$check_plugin" "$@"; }

cat >"$scratch/block.cpp" <<'SRC'
#include <string>
#include <vector>
extern "C" __attribute__((visibility("default"))) int lib_register_cpp(void* registry) {
  std::vector<std::string> names{"a", "b"};
  names.push_back(std::string(static_cast<const char*>(registry)));
  return static_cast<int>(names.back().size());
}
#ifdef EXTRA_EXPORT
extern "C" __attribute__((visibility("default"))) int extra_symbol() { return 1; }
#endif
#ifdef OTHER_LIBRARY
extern "C" int other_call();
extern "C" __attribute__((visibility("default"))) int calls_other() { return other_call(); }
#endif
SRC
printf '{ global: lib_register_cpp; local: *; };\n' >"$scratch/rules.map"
printf '{ global: lib_register_cpp; calls_other; extra_symbol; local: *; };\n' >"$scratch/loose.map"
printf 'int other_call(void) { return 2; }\n' >"$scratch/other.c"

done_processors=()
for entry in x86-64:g++ armhf:arm-linux-gnueabihf-g++ armel:arm-linux-gnueabi-g++ \
             aarch64:aarch64-linux-gnu-g++; do
  processor="${entry%%:*}" cxx="${entry#*:}"
  if ! command -v "$cxx" >/dev/null; then
    echo "check-plugin on $processor: left out, no $cxx"
    continue
  fi
  dir="$scratch/$processor"
  mkdir -p "$dir"
  flags=(-shared -fPIC -O2 -fvisibility=hidden -Wl,-z,defs)
  rules=(-Wl,--version-script="$scratch/rules.map" -Wl,-z,relro -Wl,-z,now)
  build() {  # OUTPUT EXTRA-FLAGS...
    local out="$1"; shift
    "$cxx" "${flags[@]}" -o "$dir/$out" "$scratch/block.cpp" "$@" ||
      fail "$processor: cannot build $out"
  }
  build good.so "${rules[@]}"
  build two-exports.so -DEXTRA_EXPORT -Wl,--version-script="$scratch/loose.map" -Wl,-z,relro -Wl,-z,now
  build lazy.so "${rules[@]/-Wl,-z,now/-Wl,-z,lazy}"
  build no-relro.so -Wl,--version-script="$scratch/rules.map" -Wl,-z,norelro -Wl,-z,now
  "${cxx%g++}gcc" -shared -fPIC -Wl,-soname,libother.so -o "$dir/libother.so" "$scratch/other.c" ||
    fail "$processor: cannot build libother.so"
  build other.so -DOTHER_LIBRARY -Wl,--version-script="$scratch/loose.map" -Wl,-z,relro -Wl,-z,now \
    -L"$dir" -lother -Wl,-rpath,"$dir"

  run "$processor-good" "$dir/good.so"
  expect_pass "$processor-good" "($processor): exports only lib_register_cpp"
  # No empty entry in the directories named.
  if grep -qE 'in :|::|:;|: *$' "$scratch/$processor-good.out"; then
    fail "$processor-good: an empty directory in the search path: $(cat "$scratch/$processor-good.out")"
  fi
  if [[ "$processor" == x86-64 ]]; then
    grep -qF "link rules alone" "$scratch/$processor-good.out" ||
      fail "x86-64-good: does not say that it checks the link rules alone"
  else
    grep -qE 'runtime versions up to .*GLIBCXX_' "$scratch/$processor-good.out" ||
      fail "$processor-good: names no C++ runtime version: $(cat "$scratch/$processor-good.out")"
  fi
  run "$processor-two-exports" "$dir/two-exports.so"
  expect_failure_naming "$processor-two-exports" "exports 2 symbols instead of lib_register_cpp alone"
  grep -qxF "  extra_symbol" "$scratch/$processor-two-exports.err" || fail "$processor-two-exports: extra_symbol not named"
  run "$processor-lazy" "$dir/lazy.so"
  expect_failure_naming "$processor-lazy" "not linked with -z now"
  run "$processor-no-relro" "$dir/no-relro.so"
  expect_failure_naming "$processor-no-relro" "has no GNU_RELRO segment"
  run "$processor-other" "$dir/other.so"
  expect_failure_naming "$processor-other" "needs libother.so, which the camera does not promise on $processor"
  done_processors+=("$processor")
done

# The import lists of the ARM processors: each names its processor.
lists_checked=0
if command -v arm-linux-gnueabihf-g++ >/dev/null && command -v arm-linux-gnueabi-g++ >/dev/null; then
  lists_checked=1
  run write-armhf --imports "$scratch/armhf.txt" --write-imports "$scratch/armhf/good.so"
  expect_pass write-armhf "import list written to $scratch/armhf.txt"
  grep -qxF "# processor: armhf" "$scratch/armhf.txt" || fail "the armhf list does not name its processor"
  run same-armhf --imports "$scratch/armhf.txt" "$scratch/armhf/good.so"
  expect_pass same-armhf "as kept in $scratch/armhf.txt"
  cp "$scratch/armhf.txt" "$scratch/armhf.kept"
  run armel-against-armhf --imports "$scratch/armhf.txt" "$scratch/armel/good.so"
  expect_failure_naming armel-against-armhf "is the import list of a armhf build, and $scratch/armel/good.so is built for armel"
  run armel-over-armhf --imports "$scratch/armhf.txt" --write-imports "$scratch/armel/good.so"
  expect_failure_naming armel-over-armhf "is the import list of a armhf build"
  cmp -s "$scratch/armhf.txt" "$scratch/armhf.kept" || fail "armel's --write-imports overwrote armhf's list"
  # armel's own list, missing one import: the advice renews that list.
  run write-armel --imports "$scratch/armel.txt" --write-imports "$scratch/armel/good.so"
  expect_pass write-armel "import list written to $scratch/armel.txt"
  grep -v $'^libstdc++.so.6\tFUNC\t' "$scratch/armel.txt" >"$scratch/armel-fewer.txt"
  run armel-fewer --imports "$scratch/armel-fewer.txt" "$scratch/armel/good.so"
  expect_failure_naming armel-fewer "renew this armel list with check-plugin --imports $scratch/armel-fewer.txt --write-imports $scratch/armel/good.so"
  if grep -q 'scripts/abi' "$scratch/armel-fewer.err"; then fail "armel's advice names scripts/abi, which renews armhf's list"; fi
fi

# A camera whose C++ runtime has none of the versions the block needs: the
# verdict starts with the missing versions.
camera_checked=0
for entry in armel:arm-linux-gnueabi-gcc aarch64:aarch64-linux-gnu-gcc; do
  processor="${entry%%:*}" cc="${entry#*:}"
  command -v "$cc" >/dev/null || continue
  camera_checked=$((camera_checked + 1))
  root="$scratch/$processor-root"
  mkdir -p "$root/lib"
  runtime="$(cd "$(dirname "$("$cc" -print-file-name=libc.so.6)")" && pwd)"
  for f in "$runtime"/*.so.*; do ln -s "$f" "$root/lib/"; done
  rm -f "$root/lib/libstdc++.so.6"
  printf 'GLIBCXX_3.4 { };\n' >"$scratch/old-cxx.map"
  printf 'void placeholder(void) {}\n' >"$scratch/old-cxx.c"
  "$cc" -shared -fPIC -nostdlib -Wl,-soname,libstdc++.so.6 -Wl,--version-script,"$scratch/old-cxx.map" \
    -o "$root/lib/libstdc++.so.6" "$scratch/old-cxx.c" || fail "$processor: cannot build the older libstdc++"
  run "$processor-old-camera" --camera-root "$root" "$scratch/$processor/good.so"
  expect_failure_naming "$processor-old-camera" "which the camera's libstdc++.so.6 lacks"
  head -n 1 "$scratch/$processor-old-camera.err" | grep -qE ": needs (GLIBCXX|CXXABI)_[0-9.]+ \(.*\), which the camera's libstdc\+\+\.so\.6 lacks$" ||
    fail "$processor-old-camera: the first line is no missing version: $(head -n 1 "$scratch/$processor-old-camera.err")"
done

((failures == 0)) || exit 1
echo "check-plugin: the link rules on ${done_processors[*]}; import lists of one processor kept apart: $((lists_checked ? 1 : 0)); older camera runtimes refused: $camera_checked"
