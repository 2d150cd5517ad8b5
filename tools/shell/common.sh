# Shared by the project's shell scripts (./dev, fuzz/, bench/, tools/windows/): sourced, it
# defines functions and the two settings below, and runs nothing.

# The sanitizers' strict options for the tests and the fuzz replays: leaks, use after return,
# strict string checks, and the first finding ends the run.
QUORVEL_ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
QUORVEL_UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
QUORVEL_TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# The parallel jobs for builds and tests: JOBS when it is set, else the machine's cores.
quorvel_jobs() {
  echo "${JOBS:-$(nproc)}"
}

# Installs the Debian packages named that are not installed yet (without recommended ones),
# as root or through sudo; waits for another apt to finish first.
quorvel_install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]} == 0)); then return 0; fi
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "missing packages: ${missing[*]} (install them as root)" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "installing: ${missing[*]}" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq -o DPkg::Lock::Timeout=600 </dev/null
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
    --no-install-recommends "${missing[@]}" </dev/null >/dev/null
}

# The tests under AddressSanitizer and UBSan (g++, warnings as errors) in BUILD, run with the
# strict options above: ./dev test and fuzz/ci --tests-only.
quorvel_sanitizer_tests() {
  local root=$1 build=$2 jobs
  jobs=$(quorvel_jobs)
  CXX=g++ cmake -S "$root" -B "$build" -DQUORVEL_SANITIZE=ON -DQUORVEL_WERROR=ON >/dev/null
  cmake --build "$build" -j"$jobs"
  ASAN_OPTIONS=$QUORVEL_ASAN_OPTIONS UBSAN_OPTIONS=$QUORVEL_UBSAN_OPTIONS \
    ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300
}

# The Release build the benchmarks measure, without the tests: bench/work/build unless another
# folder is named. Its log goes beside it; a failed build prints the log's end and fails.
quorvel_bench_build() {
  local root=$1 build=$2 log
  log="$build.log"
  mkdir -p "$(dirname "$build")"
  echo "bench: building the tool in Release into $build" >&2
  # The compiler of the release packages (./dev), so that the figures are the shipped program's.
  if ! { CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_WERROR=OFF && cmake --build "$build" -j"$(quorvel_jobs)"; } >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "bench: build failed (whole log in $log)" >&2
    return 1
  fi
}
