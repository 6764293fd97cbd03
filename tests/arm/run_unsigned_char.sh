#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The C++ suites again, built with char unsigned as on ARM (arm64 and armhf), in a build
# of their own:   tests/arm/run_unsigned_char.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:?build directory}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_TESTS=ON -DOSTREL_SANITIZE=ON \
      -DCMAKE_CXX_FLAGS=-funsigned-char >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_transmit test_dialogs >/dev/null
# The flag reached the compiler: the build's own record of one compile says so.
grep -q -- -funsigned-char "$build/tests/CMakeFiles/test_transmit.dir/flags.make"
status=0
echo "== transmit"; "$build/tests/test_transmit" --gtest_brief=1 || status=1
echo "== dialogs"; QT_QPA_PLATFORM=offscreen "$build/tests/test_dialogs" -silent || status=1
exit $status
