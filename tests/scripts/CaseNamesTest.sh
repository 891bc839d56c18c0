#!/usr/bin/env bash
# The names CTest lists for the tests of a build: each is listed once, and a parameterised case
# (Prefix/Suite.Test/<case>) is known by a name a person reads and `ctest -R` picks: letters, digits
# and underscores (not the case's printed bytes, which hold pointers and change from build to
# build), and not only digits (the index a case gets when its suite gives it no name; the suite
# names its cases through tests/support/CaseNames.h). With "-" the listing (`ctest -N`'s output)
# is read from the standard input; a second argument names the ctest to run (ctest on the path by
# default).
set -uo pipefail
build=${1:?usage: CaseNamesTest.sh <build folder> [ctest] | -}
ctest=${2:-ctest}
if [ "$build" = - ]; then
  listing=$(cat)
else
  listing=$("$ctest" --test-dir "$build" -N) || { echo "FAIL: ctest -N failed in $build"; exit 1; }
fi
names=$(sed -n 's/^ *Test *#[0-9]*: //p' <<<"$listing")
[ -n "$names" ] || { echo "FAIL: ctest -N lists no tests"; exit 1; }
failures=0
twice=$(sort <<<"$names" | uniq -d)
if [ -n "$twice" ]; then
  echo "FAIL: these names are listed more than once:"
  sed 's/^/  /' <<<"$twice" | head -20
  failures=$((failures + 1))
fi
# A parameterised case: a prefix and a slash before the suite, a slash after the test's name.
cases=$(grep -E '^[^ ./]+/[^ .]+\.[^ /]+/' <<<"$names" || true)
unreadable=$(grep -vE '^[^ ./]+/[^ .]+\.[^ /]+/[A-Za-z0-9_]*[A-Za-z_][A-Za-z0-9_]*$' <<<"$cases" || true)
if [ -n "$unreadable" ]; then
  echo "FAIL: these parameterised cases have no name of their own (give the suite's INSTANTIATE_TEST_SUITE_P a name generator):"
  sed 's/^/  /' <<<"$unreadable" | cut -c1-200 | head -20
  failures=$((failures + 1))
fi
[ $failures -eq 0 ] || exit 1
echo "Every one of the $(wc -l <<<"$names") tests has a name of its own; the $(grep -c . <<<"$cases") parameterised cases are named."
