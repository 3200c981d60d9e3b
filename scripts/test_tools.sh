# Sourced by test.sh: the outside programs the tests run that Debian ships
# only in packages with a service of their own (promtool comes with the
# Prometheus server, the node exporter is one). Installed, each would be
# enabled at boot and listen on every interface; instead their .deb is
# fetched with `apt-get download` and unpacked with `dpkg-deb -x` into a
# cache, and only the programs the tests run are kept, in its bin/. Nothing
# is installed, enabled or started, and no root is needed (except for an
# `apt-get update` when apt knows no such package yet).
#
# The cache is $HEATLOG_TEST_TOOLS, by default
# ${XDG_CACHE_HOME:-~/.cache}/heatlog-test-tools; the tests look there
# before PATH. A package is fetched again when apt offers another version.

test_tools_dir() {
  echo "${HEATLOG_TEST_TOOLS:-${XDG_CACHE_HOME:-$HOME/.cache}/heatlog-test-tools}"
}

# The version apt would install of package $1; empty when it knows none.
candidate_version() {
  apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p' | grep -v '^(none)$' || true
}

# unpack_test_tools PACKAGE PROGRAM [PACKAGE PROGRAM ...]: each PROGRAM
# (below /usr/bin in its PACKAGE) in the cache's bin/, from the version apt
# offers now.
unpack_test_tools() {
  local dir bin
  dir=$(test_tools_dir)
  bin="$dir/bin"
  mkdir -p "$bin" "$dir/versions"
  while [ $# -ge 2 ]; do
    local package=$1 program=$2 version
    shift 2
    version=$(candidate_version "$package")
    if [ -z "$version" ]; then
      local sudo_cmd=()
      [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
      "${sudo_cmd[@]}" apt-get update
      version=$(candidate_version "$package")
    fi
    if [ -z "$version" ]; then
      echo "test tools: apt offers no package $package" >&2
      return 1
    fi
    if [ -x "$bin/$program" ] && [ "$(cat "$dir/versions/$program" 2>/dev/null)" = "$version" ]; then
      continue
    fi
    echo "test tools: unpacking $program from $package $version into $bin"
    local scratch
    scratch=$(mktemp -d)
    # apt fetches as its own user when run as root: it must reach the directory.
    chmod 0755 "$scratch"
    # apt-get download writes into the current directory; the subshell keeps
    # the script's own.
    if ! (cd "$scratch" && apt-get download -q "$package=$version") ||
      ! dpkg-deb -x "$scratch"/*.deb "$scratch/root" ||
      ! install -m 0755 "$scratch/root/usr/bin/$program" "$bin/$program.new" ||
      ! mv -f "$bin/$program.new" "$bin/$program"; then
      rm -rf "$scratch"
      echo "test tools: could not unpack $program from $package" >&2
      return 1
    fi
    rm -rf "$scratch"
    printf '%s\n' "$version" >"$dir/versions/$program"
  done
}
