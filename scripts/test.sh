#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test: the release build, a short
# fuzz run of the reader, and the AddressSanitizer/UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

cmake --preset release -DMURRELIX_WERROR=ON >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

./scripts/fuzz.sh "${MURRELIX_FUZZ_SECONDS:-60}"

cmake --preset asan -DMURRELIX_WERROR=ON >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --preset asan -j "$jobs"
