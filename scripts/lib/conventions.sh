# What every script in scripts/ shares, sourced by each of them.
#
# Build folders: a preset's build lives in build/PRESET (its binaryDir); the scripts that build a
# configuration of their own name it build/WHAT (build/demo, build/pkg-native, ...).
# Jobs: builds take CMAKE_BUILD_PARALLEL_LEVEL jobs and test runs as many, one per core unless it
# says otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
bravik_jobs=$CMAKE_BUILD_PARALLEL_LEVEL

source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
