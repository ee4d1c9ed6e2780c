#!/usr/bin/env bash
# Long streams through the host under a limit on its address space far below
# what holding them whole took (10^7 lines needed 1 GB), the output checked
# against one call over the whole series; and a period whose window does not
# fit the limit, refused with a message rather than an abort:
#   stream_memory.sh TOOL MAKE_SERIES
set -uo pipefail
tool=$1 make_series=$2

# Streaming 10^7 lines runs in 8 MB of address space (5 MB resident), so
# 50 MB leaves room for another C library or loader.
limit_kb=50000
limited() { ulimit -v $limit_kb && exec "$tool" "$@"; }
fail() { echo "stream_memory: $1" >&2; exit 1; }

check_stream() {  # COUNT PERIOD
  "$make_series" "$1" | (limited --period "$2") | cmp - <("$make_series" "$1" "$2")
  local statuses="${PIPESTATUS[*]}"
  [[ $statuses == "0 0 0" ]] || fail "$1 lines, period $2: exit statuses $statuses (series, host, cmp)"
}
check_stream 10000000 10   # blocks meeting past the warm-up
check_stream 300000 70000  # a period longer than a block: the first block is all warm-up

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Index labels of a megabyte (200 MB of them, fewer rows than a block): a
# block ends early at their limit, and its values are still those of one
# whole call, as the same numbers without labels give.
long_labels() {
  awk -v labels="$1" 'BEGIN { for (label = "x"; length(label) < 999990;) label = label label
    label = substr(label, 1, 999990)
    print "day,v"; for (i = 0; i < 200; ++i) print (labels ? label : i) "," (i * 37 % 101 - 20) }'
}
long_labels 1 | (limited --period 20 -c v -i day) | cut -d, -f2- >"$scratch/labelled"
statuses="${PIPESTATUS[*]}"
[[ $statuses == "0 0 0" ]] || fail "long index labels: exit statuses $statuses (series, host, cut)"
cmp "$scratch/labelled" <(long_labels 0 | "$tool" --period 20 -c v | cut -d, -f2-) ||
  fail "long index labels: the values differ from those of one whole call"
"$make_series" 10000000 | (limited --period 20000000) >/dev/null 2>"$scratch/err"
status=${PIPESTATUS[1]}
[[ $status == 1 ]] || fail "a window too large for memory: exit status $status, expected 1"
grep -qxE 'veltrane: <stdin>:[0-9]+: out of memory' "$scratch/err" ||
  fail "a window too large for memory: $(cat "$scratch/err")"

# Under a limit too small to run in, a message, never an abort: from below
# the limit at which the loader can map the libraries (5.76 MB here) up to
# one that runs a short series (5.85 MB).
printf '1\n2\n3\n' >"$scratch/short"
ran=0
for kb in $(seq 5000 20 7000); do
  (ulimit -v "$kb" && exec "$tool" -p 2 "$scratch/short") \
    >"$scratch/out" 2>"$scratch/err"
  status=$?
  case $status in
    0) ran=1; cmp -s "$scratch/out" <(printf 'index,input,value\n0,1,\n1,2,-1.3333334\n2,3,-1.4\n') ||
         fail "at ulimit -v $kb: wrong output" ;;
    1) grep -qxE 'veltrane: (.*: )?out of memory' "$scratch/err" || fail "at ulimit -v $kb: $(cat "$scratch/err")" ;;
    127) ;;  # the loader's own message: it could not map the libraries, or their data
    *) fail "at ulimit -v $kb: exit status $status, $(cat "$scratch/err")" ;;
  esac
done
((ran)) || fail "no short series ran under 7 MB"
