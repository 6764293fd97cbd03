#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the frame, monitor and text fuzzer with clang's libFuzzer and runs it for a bounded
# time over the committed seed corpus:  tests/fuzz/run_fuzz.sh [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
command -v clang++ >/dev/null || { echo "clang++ is missing: run scripts/deps.sh test" >&2; exit 1; }
work=$(mktemp -d -t ostrel-fuzz-XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$top/transmit" -I"$top/framework" -I"$top/platform/win32" -I"$top/platform/linux/user" $(pkg-config --cflags Qt6Core) \
    "$here/fuzz_frame.cpp" "$top/transmit/TestFrame.cpp" "$top/transmit/KissDecoder.cpp" \
    "$top/platform/linux/user/Codepage.cpp" \
    $(pkg-config --libs Qt6Core) -o "$work/fuzz_frame"
mkdir "$work/found"
status=0
"$work/fuzz_frame" -max_total_time="${1:-30}" -max_len=4096 -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/found" "$here/corpus" >"$work/log" 2>&1 || status=$?
grep -E "^#[0-9]+.*DONE|stat::number_of_executed_units|ERROR|SUMMARY" "$work/log" || true
for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do
    [ -e "$crash" ] && { echo "failing input:"; od -A x -t x1z "$crash" | head -20; }
done
exit $status
