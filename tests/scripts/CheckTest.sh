#!/usr/bin/env bash
# scripts/check on a scratch copy of the tree: the copy as it is passes the cycle and header checks;
# with a link cycle planted (the bottom library linking one that links it) the cycle check fails, and
# with a header planted that includes another library's header without linking that library the
# header check fails. The size check runs on a small git tree of its own holding the tree's
# scripts: it passes, fails on a file and on a function planted too long (naming each as
# file:line, also after a class constant pmccabe alone cannot read and one holding a local class
# pmccabe measures short), fails on a file pmccabe cannot
# parse, and lets a long function pass in tests/ or when scripts/long-tables names it. The
# tree itself is never written.
set -uo pipefail
root=${1:?usage: CheckTest.sh <source tree>}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir -p "$tree"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$tree" 2>/dev/null)
[ -f "$tree/scripts/check" ] || { echo "FAIL: the tree was not copied"; exit 1; }
failures=0
expect() { # expect <pass|fail> <text the output must hold> <what> <command...>
  local want=$1 text=$2 what=$3
  shift 3
  local out rc
  out=$("$@" 2>&1)
  rc=$?
  if [ "$want" = pass ] && [ $rc -ne 0 ]; then
    echo "FAIL: $what: the check failed"; echo "$out" | tail -20; failures=$((failures + 1))
  elif [ "$want" = fail ] && [ $rc -eq 0 ]; then
    echo "FAIL: $what: the check passed"; echo "$out" | tail -20; failures=$((failures + 1))
  elif ! grep -qF "$text" <<<"$out"; then
    echo "FAIL: $what: the output lacks \"$text\""; echo "$out" | tail -20; failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

# The link graph. The concurrency layer is linked by the core; linking it back makes a cycle.
expect pass "the link graph has no cycle" "the copy's link graph" "$tree/scripts/check" cycles
lists=$tree/platform/concurrency/CMakeLists.txt
cp "$lists" "$scratch/lists"
echo 'target_link_libraries(rigwork_platform_concurrency PRIVATE rigwork_core)' >>"$lists"
expect fail "dependency cycle" "a planted link cycle" "$tree/scripts/check" cycles
cp "$scratch/lists" "$lists"

# A header that includes the core's log without the concurrency layer linking the core.
build=$scratch/build
cmake -S "$tree" -B "$build" -G Ninja -DRIGWORK_BUILD_TESTS=OFF -DRIGWORK_BUILD_BENCH=OFF >"$scratch/configure.log" 2>&1 ||
  { echo "FAIL: the copy does not configure"; tail -20 "$scratch/configure.log"; exit 1; }
export RIGWORK_BUILD_DIR=$build RIGWORK_HEADER_CHECK_TARGET=rigwork_platform_concurrency_header_check
expect pass "every engine header compiles on its own" "the copy's concurrency headers" "$tree/scripts/check" headers
printf '#pragma once\n#include "core/Log.h"\n' >"$tree/platform/concurrency/Planted.h"
expect fail "does not compile on its own" "a header used without its link" "$tree/scripts/check" headers

# Sizes, on a tree of the scripts and one small source, committed as a clone would have it.
small=$scratch/small
mkdir -p "$small/scripts" "$small/lib" "$small/tests"
cp "$root/scripts/check" "$root/scripts/long-tables" "$small/scripts/"
long_function() { # long_function <name> <statements>: a function of that many lines and 4 more
  printf 'int %s() {\n  int i = 0;\n' "$1"
  for _ in $(seq "$2"); do printf '  ++i;\n'; done
  printf '  return i;\n}\n'
}
long_function atTheLimit 146 >"$small/lib/Small.cpp"
git -C "$small" init -q && git -C "$small" add -A
expect pass "no function over 150 but the tables" "a tree of functions up to 150 lines" "$small/scripts/check" sizes
{ printf '// planted\n'; long_function plantedLong 147; } >"$small/lib/Long.cpp"
expect fail "lib/Long.cpp:2: plantedLong (151 lines)" "a planted long function" "$small/scripts/check" sizes
mv "$small/lib/Long.cpp" "$small/tests/Long.cpp"
expect pass "no function over 150 but the tables" "a long function in tests/" "$small/scripts/check" sizes
rm "$small/tests/Long.cpp"
long_function plantedTable 160 >"$small/lib/Table.cpp"
expect fail "lib/Table.cpp:1: plantedTable (164 lines)" "a long function not in the table list" \
  "$small/scripts/check" sizes
echo plantedTable >>"$small/scripts/long-tables"
expect pass "no function over 150 but the tables" "a long function the table list names" "$small/scripts/check" sizes
# A class constant made with `~` stops pmccabe dead; the check still measures the file's functions.
{ printf 'struct Ids {\n  static constexpr unsigned kNone = ~0u;\n  unsigned m_uLast = 1u | ~0u;\n};\n'
  long_function afterAConstant 147; } >"$small/lib/Ids.h"
expect fail "lib/Ids.h:5: afterAConstant (151 lines)" "a long function after a class constant made with ~" \
  "$small/scripts/check" sizes
rm "$small/lib/Ids.h"
{ printf 'struct Ids {\n  static constexpr unsigned kNone = ~0u;\n  ~Ids() {}\n};\nIds::~Ids() {}\n'
  long_function shortAfterAConstant 10; } >"$small/lib/Ids.h"
expect pass "no function over 150 but the tables" "class constants made with ~ and short functions" \
  "$small/scripts/check" sizes
rm "$small/lib/Ids.h"
# pmccabe ends a function at a local class's overriding member, so it measures this one 4 lines
# long; the second measure sees it whole.
{ printf 'struct Visitor {\n  virtual void visit() {}\n};\nint withALocalClass() {\n'
  printf '  struct Counting : Visitor {\n    void visit() override { ++m_iSeen; }\n    int m_iSeen = 0;\n  };\n'
  printf '  Counting counting;\n'
  for _ in $(seq 144); do printf '  counting.visit();\n'; done
  printf '  return counting.m_iSeen;\n}\n'; } >"$small/lib/Local.cpp"
expect fail "lib/Local.cpp:4: withALocalClass (152 lines)" "a long function holding a local class" \
  "$small/scripts/check" sizes
rm "$small/lib/Local.cpp"
# A file pmccabe cannot parse at all fails the check by its name, whatever its functions' lengths.
printf 'struct Mask {\n  unsigned m_u = sizeof(int) > 2 ? 1u : ~0u;\n};\nint shortOne() { return 1; }\n' >"$small/lib/Mask.h"
expect fail "lib/Mask.h:1: its functions cannot all be measured: pmccabe cannot parse it" \
  "a file pmccabe cannot parse" "$small/scripts/check" sizes
rm "$small/lib/Mask.h"
for _ in $(seq 1501); do printf '// line\n'; done >"$small/lib/Long.h"
expect fail "lib/Long.h:1: the whole file (1501 lines)" "a planted long file" "$small/scripts/check" sizes
rm "$small/lib/Long.h"
for _ in $(seq 1500); do printf '// line\n'; done >"$small/lib/Long.h"
expect pass "no function over 150 but the tables" "a file of 1,500 lines" "$small/scripts/check" sizes

[ $failures -eq 0 ] || exit 1
echo "scripts/check fails on each planted fault"
