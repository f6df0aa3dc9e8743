#!/usr/bin/env bash
# Installs what is missing (the Windows build's sources included), builds the development
# preset (sanitizers on, warnings as errors) and runs every test; then builds the Debian
# package from the release preset and checks it (lintian, appstreamcli); then a short run of
# every fuzz target (clang, its own build); then cross-builds the engine for Windows and runs
# its suites under Wine, and the release preset's installer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
# Every tracked C++ file follows the committed .clang-format.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
fi
cmake --preset dev -DZELK_WERROR=ON
cmake --build --preset dev
ctest --preset dev
bash scripts/check-package.sh
(cd fuzz && cmake --preset fuzz && cmake --build --preset fuzz && ctest --preset fuzz)
cmake --preset windows
cmake --build --preset windows
ctest --preset windows
# The installer a person is handed comes from the release preset: it installs over a running
# copy, keeps the sign-in, and takes everything away when asked.
cmake --preset windows-release
cmake --build --preset windows-release
ctest --preset windows-release -R windows.installer
