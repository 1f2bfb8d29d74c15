#!/bin/sh
# Builds the libFuzzer targets of the settings reader and the language rules with address and
# undefined-behaviour checks, and runs each for a bounded time from its seed corpus.
#   tools/run-fuzzers.sh [build folder]      (default: build/fuzz)
#   BRELO_FUZZ_SECONDS=300 tools/run-fuzzers.sh   (time per target, default 30)
# Exits non-zero when a target fails to build or finds a crash; the crashing input is left in
# <build folder>/artifacts/ and can be replayed with: <build folder>/fuzz_<name> <file>
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$source_dir/build/fuzz"}
seconds=${BRELO_FUZZ_SECONDS:-30}
cxx=${CXX_FUZZ:-clang++}

mkdir -p "$build_dir/artifacts"
build_dir=$(cd "$build_dir" && pwd)

flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Wall -Wextra"

# name, then the sources it needs besides its own file
build() {
    name=$1
    shift
    echo "building fuzz_$name"
    # shellcheck disable=SC2086
    "$cxx" $flags -I "$source_dir/src" "$source_dir/tests/fuzz/fuzz_$name.cpp" "$@" \
        -o "$build_dir/fuzz_$name"
}

build ini "$source_dir/src/store/IniFile.cpp" "$source_dir/src/store/TextEncoding.cpp"
build language "$source_dir/src/localisation/Catalogue.cpp" "$source_dir/src/store/FileBytes.cpp" \
    "$source_dir/src/store/TextEncoding.cpp"

status=0
for name in ini language; do
    # New inputs go to the build folder; the seeds in the source tree stay as they are.
    corpus="$build_dir/corpus_$name"
    mkdir -p "$corpus"
    log="$build_dir/fuzz_$name.log"
    echo "running fuzz_$name for ${seconds}s"
    if "$build_dir/fuzz_$name" "$corpus" "$source_dir/tests/fuzz/corpus_$name" \
        -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/${name}-" >"$log" 2>&1; then
        result=ok
    else
        result=FAILED
        status=1
        tail -n 40 "$log"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)
    units=$(find "$corpus" -type f | wc -l)
    echo "fuzz_$name: $result, ${runs:-?} executions, corpus $units files, peak ${peak:-?} MB (log: $log)"
done
exit $status
