#!/usr/bin/env bash
# Builds the reader's libFuzzer target with clang, AddressSanitizer and UndefinedBehaviorSanitizer (the "fuzz"
# preset) and runs it for $1 seconds (default 60) from the seed corpus in fuzz/corpus. Fails on a crash, a
# sanitizer report, an input that runs longer than 10 s or one that needs more than 2 GB.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_reader

# New inputs go to a scratch copy, so the committed seeds stay small and reviewed.
work=fuzz-corpus-run
mkdir -p "$work/corpus" "$work/artifacts"
cp -n fuzz/corpus/* "$work/corpus/" 2>/dev/null || true

ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
./build/fuzz/bin/fuzz_reader -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=131072 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus"
