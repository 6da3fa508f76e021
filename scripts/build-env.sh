# Sourced by the build scripts. ccache (used when installed) keys objects by paths
# relative to the checkout, so clones and worktrees of the project at other places
# reuse each other's compiled objects.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
