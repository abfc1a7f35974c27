# Installs the Debian packages that the build, the tests and the tools need, when missing.
# Sourced by the scripts in scripts/.

bravik_packages=(
  cmake make g++ python3 python3-pytest binutils
  googletest libasio-dev libcli11-dev nlohmann-json3-dev libbenchmark-dev valgrind
  ethtool
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64
  dpkg-dev pkg-config unzip lintian
  clang libclang-rt-14-dev
  llvm lld
  tshark wireshark-common
  mono-mcs mono-runtime
  help2man groff-base
  prometheus-cpp-dev libyaml-cpp-dev prometheus python3-yaml
  python3-matplotlib python3-setuptools python3-wheel python3-pip python3-venv
)

# What scripts/demo needs: the library and the two tools, natively.
bravik_demo_packages=(cmake make g++ python3 libasio-dev libcli11-dev nlohmann-json3-dev)

# Installs every package above, and the ones named as arguments.
bravik_install_packages() {
  bravik_install_packages_only "${bravik_packages[@]}" "$@"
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
  "${sudo[@]}" apt-get update -qq
  # Through env, so that sudo's clean environment keeps it: debconf then takes every default
  # (wireshark-common's question about capturing as a normal user is answered "no").
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
