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
status=0
echo "== transmit"; $vg "$build/tests/test_transmit" --gtest_brief=1 || status=1
echo "== dialogs"; QT_QPA_PLATFORM=offscreen $vg "$build/tests/test_dialogs" -silent || status=1
echo "== desktop"; OSTREL_WRAPPER="$vg" OSTREL_BINARY="$build/ostrel" python3 "$top/tests/e2e/test_desktop.py" 2>&1 | tail -n 3 || status=1
exit $status
