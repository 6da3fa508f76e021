# Sourced by the build scripts. ccache (used when installed) keys objects by paths
# relative to the checkout, so clones and worktrees of the project at other places
# reuse each other's compiled objects.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"

# The generator for a build folder: Ninja (one graph of every target's compiling and
# linking, so both cores stay busy) unless the folder was set up earlier with another.
morvel_generator() {
  local dir="$1"
  if command -v ninja >/dev/null 2>&1 &&
     { [ ! -f "$dir/CMakeCache.txt" ] || grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; }; then
    echo "-GNinja"
  fi
}
