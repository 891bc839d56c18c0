#!/usr/bin/env bash
# The link's placing of the frame's hot functions (cmake/CodeLayout.cmake), read from a linked
# program's symbol table: nearly all the functions the list names are in the program (a list that no
# longer matches the code is made again with scripts/hot-functions), they come in the list's order,
# and they lie together at the front of the code, with no function the list does not name among them.
set -uo pipefail
program=${1:?usage: HotCodeOrderTest.sh <program> <hot function list> [least share present, percent]}
list=${2:?usage: HotCodeOrderTest.sh <program> <hot function list> [least share present, percent]}
least=${3:-90}
symbols=$(nm --defined-only -n "$program" | awk '$2 ~ /^[tTwW]$/ { print $1, $3 }') ||
  { echo "FAIL: nm cannot read $program"; exit 1; }
[ -n "$symbols" ] || { echo "FAIL: $program has no function symbols"; exit 1; }
awk -v least="$least" -v program="$program" '
  FNR == NR { if ($0 !~ /^#/ && NF) { listed[++count] = $1; rank[$1] = count } next }
  # The program\47s functions in address order (as text: a hex address may read as a number); a name
  # met twice (a local function of two sources) keeps its first address.
  {
    if (!($2 in address)) address[$2] = "x" $1
    order[++symbols] = $2; at[symbols] = "x" $1
  }
  END {
    present = 0; failures = 0; previous = ""; first = ""; last = ""
    for (i = 1; i <= count; ++i) {
      name = listed[i]
      if (!(name in address)) continue
      ++present
      if (previous != "" && address[name] < previous) {
        printf "FAIL: %s (listed %d) lies before the function listed before it\n", name, i
        ++failures
      }
      previous = address[name]
      if (first == "" || address[name] < first) first = address[name]
      if (last == "" || address[name] > last) last = address[name]
    }
    if (present * 100 < least * count) {
      printf "FAIL: only %d of the %d listed functions are in %s (run scripts/hot-functions)\n", present, count, program
      ++failures
    }
    if (present > 0 && at[1] != first) {
      printf "FAIL: the code starts with %s, which the list does not name\n", order[1]
      ++failures
    }
    for (i = 1; i <= symbols; ++i) {
      if (at[i] <= first || at[i] >= last || (order[i] in rank)) continue
      # An alias of a listed function (one constructor under two names) shares its address.
      shared = (i > 1 && at[i - 1] == at[i] && (order[i - 1] in rank)) || (i < symbols && at[i + 1] == at[i] && (order[i + 1] in rank))
      if (!shared) {
        printf "FAIL: %s, not listed, lies among the listed functions\n", order[i]
        if (++failures > 20) break
      }
    }
    printf "%d of %d listed functions present\n", present, count
    exit failures > 0
  }' "$list" - <<<"$symbols"
