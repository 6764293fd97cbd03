#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The test suite again, without sanitizers, under valgrind memcheck: any error, or a
# definite leak, fails it.   tests/memcheck/run_memcheck.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:?build directory}
command -v valgrind >/dev/null || { echo "valgrind is missing: run scripts/deps.sh test" >&2; exit 1; }
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_TESTS=ON -DOSTREL_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_transmit test_dialogs ostrel >/dev/null
vg="valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite --num-callers=40 --suppressions=$here/toolkit.supp"
# Under valgrind everything runs many times slower: every wait of the tests and of their
# harness is that many times longer, so that no verdict rests on the machine's speed.
export OSTREL_TEST_SLOWDOWN=20
# Each part's output is kept; a part that fails shows all of it, one that passes its end.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
part() {
    local name=$1
    shift
    echo "== $name"
    if "$@" >"$log" 2>&1; then
        tail -n 3 "$log"
    else
        cat "$log"
        status=1
    fi
}
part transmit $vg "$build/tests/test_transmit" --gtest_brief=1
# The megabyte callsign is heavy by design; the sanitizer run shows that the window answers
# and the frame is right. Here the dialogs' other functions run.
functions=$(QT_QPA_PLATFORM=offscreen "$build/tests/test_dialogs" -functions | sed 's/()$//' | grep -vx megabyteCallsignIsSentAsItsFirstSix)
# shellcheck disable=SC2086
part dialogs env QT_QPA_PLATFORM=offscreen $vg "$build/tests/test_dialogs" -silent $functions
part desktop env OSTREL_WRAPPER="$vg" OSTREL_BINARY="$build/ostrel" python3 "$top/tests/e2e/test_desktop.py"
exit $status
