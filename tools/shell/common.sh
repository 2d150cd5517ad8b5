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
