#!/usr/bin/env bash
# Rewrites the render regression test's references (tests/render_references/)
# from what the sources sound like now. First it runs the test, whose
# failures name each render that moved and by how much: say in the commit
# which moved and why.
# Usage: scripts/render_references.sh [BUILD_FOLDER, default build-test]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
dir="${1:-build-test}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target render_regression_test
test="$dir/tests/render_regression_test"
"$test" --gtest_brief=1 || true
TALV_WRITE_RENDER_REFERENCES=1 "$test" --gtest_brief=1 >/dev/null
echo "render references rewritten:"
git status --short tests/render_references
