# The Debian packages each step of the scripts needs, and their installation when missing.
# Sourced by the scripts in scripts/; each installs the steps it runs (scripts/setup STEP... does
# the same from the command line).

# How long an installation waits for another apt or dpkg to let go of the package manager's locks.
bravik_package_lock_seconds=${BRAVIK_PACKAGE_LOCK_SECONDS:-600}

# Each step's packages, beyond those of the steps it names in bravik_step_needs.
declare -A bravik_step_packages=(
  # The board library alone: a compiler and CMake.
  [library]="cmake make g++ binutils"
  # A native build with the tools, the tests and the benchmarks' smoke runs (native, sanitize,
  # tsan): the simulator's and the tests' libraries, Python for the test drivers, ethtool, tshark
  # and Prometheus for the tests that compare against them, help2man for the manual pages; the
  # exporter's HTTPS server (cpp-httplib, OpenSSL, zlib, libxcrypt for bcrypt), curl and openssl
  # for its tests; jsonschema and Chromium for the checks of a sweep's results and report.
  [native]="python3 python3-pytest googletest libasio-dev libcli11-dev nlohmann-json3-dev libbenchmark-dev
            ethtool tshark wireshark-common help2man groff-base prometheus-cpp-dev libyaml-cpp-dev prometheus
            python3-yaml python3-setuptools python3-wheel pkg-config
            libcpp-httplib-dev libbrotli-dev libssl-dev zlib1g-dev libcrypt-dev openssl curl
            python3-jsonschema chromium"
  # Bravik.dll cross-built and its tests under Wine, with the test of an MSVC-style consumer.
  [windows]="g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 clang llvm lld"
  [fuzz]="clang libclang-rt-14-dev llvm lld"
  [analyse]="clang-format clang-tidy cppcheck"
  [memcheck]="valgrind"
  [python]="python3-pip python3-venv python3-matplotlib"
  [csharp]="mono-mcs mono-runtime libmono-system-runtime-serialization4.0-cil"
  [package]="dpkg-dev unzip lintian"
  [bench]="valgrind python3-matplotlib"
  # scripts/demo: the library, the decoder, the tools with their manual pages and the wheel,
  # natively; and what README.md's quick start runs next (pkg-config, a virtual environment).
  [demo]="python3 libasio-dev libcli11-dev nlohmann-json3-dev libyaml-cpp-dev help2man groff-base pkg-config python3-venv"
)
declare -A bravik_step_needs=(
  [native]="library" [windows]="native" [fuzz]="native" [analyse]="native" [memcheck]="native"
  [python]="native" [csharp]="native" [package]="windows" [bench]="windows" [demo]="library"
)

# The packages of the named steps and of the steps they need, one a line.
bravik_packages_of() {
  local step
  for step in "$@"; do
    if [ -z "${bravik_step_packages[$step]+set}" ]; then
      echo "unknown setup step: $step (steps: ${!bravik_step_packages[*]})" >&2
      return 2
    fi
    [ -n "${bravik_step_needs[$step]:-}" ] && bravik_packages_of ${bravik_step_needs[$step]}
    printf '%s\n' ${bravik_step_packages[$step]}
  done
}

# Installs the packages of the named steps that are missing.
bravik_install_steps() {
  local packages
  packages=$(bravik_packages_of "$@") || return
  # shellcheck disable=SC2046
  bravik_install_packages_only $(sort -u <<<"$packages")
}

# Installs only the packages named as arguments.
bravik_install_packages_only() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # A fresh machine often runs its own apt at boot (unattended upgrades): wait for its locks
  # rather than fail at once. apt-get install waits for dpkg's lock itself; update does not wait
  # for the lock of the package lists, so it is tried again while another apt holds that.
  local wait_for_lock=(-o "DPkg::Lock::Timeout=$bravik_package_lock_seconds")
  local deadline=$((SECONDS + bravik_package_lock_seconds)) errors
  until errors=$("${sudo[@]}" apt-get "${wait_for_lock[@]}" update -qq 2>&1 >/dev/null); do
    if ! grep -q "Could not get lock" <<<"$errors" || [ "$SECONDS" -ge "$deadline" ]; then
      echo "$errors" >&2
      return 1
    fi
    echo "Waiting for another apt to let go of the package lists (up to $bravik_package_lock_seconds s)"
    sleep 5
  done
  # Through env, so that sudo's clean environment keeps it: debconf then takes every default
  # (wireshark-common's question about capturing as a normal user is answered "no").
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${wait_for_lock[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}"
}
