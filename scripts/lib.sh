# Shared by scripts/test, scripts/demo and .ci/run: the Debian packages the
# project needs, and the configure and build steps they all take the same way.
# Source it; it defines functions and variables only.

VESK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Building the plug-in, its stand-in platform and programs, and the native suite.
# The programs read JSON with nlohmann-json, parse their command lines with
# CLI11 and analyse video with OpenCV (only the modules they use).
VESK_NATIVE_PACKAGES=(cmake g++ googletest libbenchmark-dev
                      nlohmann-json3-dev libcli11-dev
                      libopencv-core-dev libopencv-imgproc-dev libopencv-video-dev
                      libopencv-videoio-dev libopencv-imgcodecs-dev)
# Installed when we can, but the build falls back to Make without it.
VESK_OPTIONAL_PACKAGES=(ninja-build)
# The demo plays the pedestrian sample video that opencv-doc ships; it is
# large, so only the demo and CI install it (the tests make their own videos).
VESK_DEMO_PACKAGES=(opencv-doc)
# What CI adds: Clang with its sanitizer and fuzzer runtimes, the 32-bit ARM
# cross toolchain and its emulator, the SVG renderer, valgrind, the ABI
# tools that compare the platform interface with its baseline, and the
# demo's sample video. Then the other cameras' toolchains: g++-11's 32-bit
# ARM cross compiler, the camera SDK stand-in (scripts/camera-sdk-check),
# and the 64-bit and soft-float ARM cross compilers (scripts/cross-check).
VESK_CI_PACKAGES=(clang libclang-rt-14-dev g++-arm-linux-gnueabihf qemu-user
                  librsvg2-bin valgrind abigail-tools "${VESK_DEMO_PACKAGES[@]}"
                  g++-11-arm-linux-gnueabihf
                  g++-aarch64-linux-gnu libc6-dev-arm64-cross
                  g++-arm-linux-gnueabi libc6-dev-armel-cross)

# The 32-bit ARM build that CI tests, packages and whose interface abi/ pins
# (scripts/abi): the arm preset of CMakePresets.json, in whichever build
# directory is given.
VESK_ARM_CMAKE_ARGS=(--preset arm)

vesk_log() { printf '%s: %s\n' "${VESK_SCRIPT_NAME:-vesk}" "$*" >&2; }
vesk_die() { vesk_log "$*"; exit 1; }
# A script's usage text: its leading comment, from the line after "#!" to the
# first line that is no comment, without the "# ".
vesk_usage() { awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$1"; }

vesk_jobs() { nproc 2>/dev/null || echo 2; }

# Prints, one per line, the packages among the arguments that are not installed.
vesk_missing_packages() {
  local p status
  for p in "$@"; do
    status="$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)"
    [[ "$status" == installed ]] || printf '%s\n' "$p"
  done
}

# vesk_ensure_packages REQUIRED... [-- OPTIONAL...]
# As root, installs whatever is missing. Otherwise prints the exact command
# that would and fails when a required package is missing; a missing optional
# one is only mentioned.
vesk_ensure_packages() {
  local required=() optional=() seen_sep=0 a
  for a in "$@"; do
    if [[ "$a" == -- ]]; then seen_sep=1
    elif ((seen_sep)); then optional+=("$a")
    else required+=("$a")
    fi
  done
  command -v dpkg-query >/dev/null 2>&1 ||
    vesk_die "dpkg-query not found: this script sets up Debian systems only; install ${required[*]} by hand"
  # Without Ninja the build needs make.
  if ((${#optional[@]})) && ! command -v ninja >/dev/null 2>&1 &&
     ! command -v make >/dev/null 2>&1; then
    required+=("${optional[@]}")
    optional=()
  fi
  local missing_req missing_opt
  mapfile -t missing_req < <(vesk_missing_packages "${required[@]}")
  mapfile -t missing_opt < <(vesk_missing_packages "${optional[@]}")
  local missing=("${missing_req[@]}" "${missing_opt[@]}")
  ((${#missing[@]})) || return 0
  if [[ "$(id -u)" == 0 ]]; then
    vesk_log "installing missing Debian packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # Called as a condition or not, a failed apt-get fails the caller.
    if ! apt-get update </dev/null || ! apt-get install -y "${missing[@]}" </dev/null; then
      vesk_die "apt-get could not install: ${missing[*]}"
    fi
    return 0
  fi
  if ((${#missing_req[@]})); then
    vesk_log "missing Debian packages: ${missing[*]}; install them with:"
    printf '  sudo apt-get install %s\n' "${missing[*]}" >&2
    exit 1
  fi
  vesk_log "note: ${missing_opt[*]} not installed, building with make" \
           "(sudo apt-get install ${missing_opt[*]} for faster builds)"
}

# vesk_configure BUILD_DIR [CMAKE_ARGS...]
# Configures BUILD_DIR, choosing Ninja for a new build directory when it is
# there; an existing one keeps its generator and gets the new arguments.
vesk_configure() {
  local dir="$1"; shift
  local gen=()
  if [[ ! -f "$dir/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
    gen=(-G Ninja)
  fi
  cmake -S "$VESK_ROOT" -B "$dir" "${gen[@]}" "$@"
}

# vesk_configure_suite BUILD_DIR: the build scripts/test makes, with the tests
# and benchmarks, $VESK_CMAKE_ARGS (split at spaces), $VESK_BUILD_FLAGS (the
# compiler flags, when set) and $VESK_TEST_TIMEOUT (when set).
vesk_configure_suite() {
  local dir="$1" args=()
  read -r -a args <<<"${VESK_CMAKE_ARGS:-}"
  [[ -z "${VESK_TEST_TIMEOUT:-}" ]] || args+=("-DVESK_TEST_TIMEOUT=$VESK_TEST_TIMEOUT")
  [[ -z "${VESK_BUILD_FLAGS:-}" ]] ||
    args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
           "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$VESK_BUILD_FLAGS"
           "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$VESK_BUILD_FLAGS")
  vesk_configure "$dir" -DVESK_BUILD_TESTS=ON -DVESK_BUILD_BENCHMARKS=ON "${args[@]}"
}

# vesk_build BUILD_DIR [TARGETS...]: builds the given targets, or everything.
vesk_build() {
  local dir="$1"; shift
  local targets=()
  (($#)) && targets=(--target "$@")
  cmake --build "$dir" --parallel "$(vesk_jobs)" "${targets[@]}"
}
