#!/usr/bin/env bash
# What the host does across the blocks it reads, computes and writes:
#   blocks.sh TOOL
# bad input in a later block leaves every row of the blocks before it
# written; --progress reports as blocks complete and each second while the
# input keeps it waiting; a table stays aligned when a later label is wider.
set -uo pipefail
tool=$1
fail() { echo "blocks: $1" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# Bad input in the second block: the first block's 65536 rows, then the message.
(seq 1 70000; echo x) | "$tool" -p 2 >out 2>err
status=${PIPESTATUS[1]}
[[ $status == 1 ]] || fail "a late error: exit status $status, expected 1"
[[ $(cat err) == 'veltrane: <stdin>:70001:1: "x" is not a number' ]] || fail "a late error: $(cat err)"
[[ $(wc -l <out) == 65537 && $(tail -n 1 out) == 65535,65536,-1.4999962 ]] ||
  fail "a late error left $(wc -l <out) lines, the last $(tail -n 1 out)"

# A stream that stalls after its first block: that block's rows are told as
# they are written, and the values read so far each second of the stall.
(seq 1 100000; sleep 3) | "$tool" -p 3 --progress >/dev/null 2>err
grep -n . err >numbered
wrote=$(grep -m1 ':veltrane: wrote 65536 rows so far$' numbered | cut -d: -f1)
waited=$(grep -c ':veltrane: read 100000 values so far$' numbered)
first_wait=$(grep -m1 ':veltrane: read 100000 values so far$' numbered | cut -d: -f1)
[[ -n $wrote && $waited -ge 2 && $wrote -lt $first_wait ]] ||
  fail "progress of a stalled stream: $(cat err)"
[[ $(tail -n 3 err) == $'veltrane: read 100000 values from <stdin>\nveltrane: computed with period 3, 2 without a value\nveltrane: wrote 100000 rows to standard output' ]] ||
  fail "progress of a stalled stream ends: $(tail -n 3 err)"

# A label of the second block wider than the first block's: cut to the
# column, ending in ~, every row as wide as the header.
{ echo day,v; seq 1 65536 | sed 's/^/d/; s/$/,1/'; echo 'a-wider-label,2'; } |
  "$tool" -p 2 -c v -i day -f table >table || fail "a wider label: exit status $?"
[[ $(awk '{ print length($0) }' table | sort -u | wc -l) == 1 ]] || fail "a wider label shifted the columns"
[[ $(tail -n 1 table) == 'a-wid~               2      -1.3333334' ]] || fail "a wider label: $(tail -n 1 table)"
