#!/usr/bin/env bash
# Installs what is missing, then checks the tree in every configuration CI
# cares about, each stage timed:
#   1. the product alone (-DBUILD_TESTING=OFF) builds, in build/
#   2. the dev preset (warnings as errors) builds and passes the suite, in
#      build/; the include direction between folders holds, settings are
#      named only from their table, the headless programs link no GUI
#      library, the Debian package is complete, every tracked C++ file is as
#      clang-format has it, and clang-tidy finds nothing in the sources the
#      last change touched
#   3. the asan preset (AddressSanitizer + UndefinedBehaviorSanitizer) builds
#      and passes the suite, in build-asan/
#   4. each libFuzzer target runs ${MIROVEX_FUZZ_SECONDS:-20} s without a finding, in build-fuzz/
# MIROVEX_TEST_STAGES (e.g. "dev asan") runs only the stages named.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
"$here/scripts/install-deps.sh" --test
stages="${MIROVEX_TEST_STAGES:-notesting dev asan fuzz}"
export QT_QPA_PLATFORM=offscreen

stage() {
  local name="$1"
  shift
  case " $stages " in *" $name "*) ;; *) return 0 ;; esac
  local start=$SECONDS
  echo "==== $name"
  "$@"
  echo "==== $name: passed in $((SECONDS - start)) s"
}

# In the dev tree itself: the product's objects are the ones the dev build
# needs next, so this costs a configure and the links, not a second build.
notesting() {
  cmake --preset dev -DBUILD_TESTING=OFF >/dev/null
  cmake --build --preset dev
}

dev() {
  cmake --preset dev -DBUILD_TESTING=ON >/dev/null
  cmake --build --preset dev
  ctest --preset dev
  "$here/scripts/check-layers.sh"
  "$here/scripts/check-setting-keys.sh"
  "$here/scripts/check-format.sh"
  "$here/scripts/check-headless.sh" "$here/build"
  "$here/scripts/tidy-change.sh"
  local deb
  deb="$("$here/scripts/package.sh")"
  "$here/scripts/check-package.sh" "$deb"
}

asan() {
  cmake --preset asan >/dev/null
  cmake --build --preset asan
  ctest --preset asan
}

fuzz() {
  "$here/scripts/fuzz.sh" "${MIROVEX_FUZZ_SECONDS:-20}"
}

total=$SECONDS
stage notesting notesting
stage dev dev
stage asan asan
stage fuzz fuzz
echo "all stages passed in $((SECONDS - total)) s"
