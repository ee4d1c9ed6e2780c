#!/usr/bin/env bash
# The chart replaces its file only once complete:
#   chart_replace.sh TOOL SAMPLE_CSV
# a write that fails part-way (a file size limit) leaves the old chart as it
# was and no temporary file; a complete one replaces it, made as new files
# are; a chart path naming the input, by any name, is refused with the input
# untouched.
set -uo pipefail
tool=$1 sample=$2
fail() { echo "chart_replace: $1" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
cp "$sample" data.csv
no_temporaries() { [[ -z $(find . -name '.*.svg.*') ]] || fail "$1: a temporary file is left"; }

# The sample's chart is about 100 kB; 20 KiB stops its write part-way.
echo 'the old chart' >chart.svg
(ulimit -f 20 && exec "$tool" --period 10 -c DAX --chart chart.svg data.csv) >/dev/null 2>err
status=$?
[[ $status == 1 ]] || fail "a write cut short: exit status $status, expected 1"
[[ $(cat err) == 'veltrane: chart.svg: File too large' ]] || fail "a write cut short: $(cat err)"
[[ $(cat chart.svg) == 'the old chart' ]] || fail "a write cut short changed the old chart"
no_temporaries "a write cut short"

# A new chart is made as the umask says, a replaced one keeps its mode.
(umask 027 && exec "$tool" --period 10 -c DAX --chart new.svg data.csv) >/dev/null ||
  fail "a new chart: exit status $?"
[[ $(stat -c %a new.svg) == 640 ]] || fail "a new chart's mode is $(stat -c %a new.svg), not 640"
chmod 604 chart.svg
"$tool" --period 10 -c DAX --chart chart.svg data.csv >/dev/null || fail "a complete chart: exit status $?"
grep -q '</svg>' chart.svg || fail "a complete chart did not replace the old one"
[[ $(stat -c %a chart.svg) == 604 ]] || fail "a replaced chart's mode is $(stat -c %a chart.svg), not 604"
no_temporaries "a complete chart"

# A name as long as the system takes (255 bytes, a two-byte character across
# the cut) is a chart too: its temporary's name is cut, and gone after.
long=$(printf 'c%.0s' {1..246})$'\u00e9'ccc.svg
mkdir long
"$tool" --period 10 -c DAX --chart "long/$long" data.csv >/dev/null 2>err ||
  fail "a chart of a name of 255 bytes: $(cat err)"
[[ $(ls -A long) == "$long" ]] && grep -q '</svg>' "long/$long" ||
  fail "a chart of a name of 255 bytes: $(ls -A long)"

# Through a link, the file it names is replaced (or made) and the link stays.
ln -s chart.svg link.svg
echo 'the old chart' >chart.svg
"$tool" --period 10 -c DAX --chart link.svg data.csv >/dev/null || fail "a chart through a link: exit status $?"
[[ -L link.svg ]] && grep -q '</svg>' chart.svg || fail "a chart through a link replaced the link"
mkdir charts && ln -s charts/later.svg not-yet.svg  # a link to no file yet
"$tool" --period 10 -c DAX --chart not-yet.svg data.csv >/dev/null ||
  fail "a chart through a link to no file yet: exit status $?"
[[ -L not-yet.svg ]] && grep -q '</svg>' charts/later.svg ||
  fail "a chart through a link to no file yet replaced the link"
ln -s charts/hop.svg two-hops.svg && ln -s latest.svg charts/hop.svg  # a chain of them
"$tool" --period 10 -c DAX --chart two-hops.svg data.csv >/dev/null ||
  fail "a chart through two links to no file yet: exit status $?"
[[ -L two-hops.svg && -L charts/hop.svg ]] && grep -q '</svg>' charts/latest.svg ||
  fail "a chart through two links to no file yet replaced a link"
ln -s loop.svg loop.svg
"$tool" --period 10 -c DAX --chart loop.svg data.csv >/dev/null 2>err
[[ $? == 1 && $(cat err) == 'veltrane: loop.svg: Too many levels of symbolic links' ]] ||
  fail "a chart through a link to itself: $(cat err)"
"$tool" --period 10 -c DAX --chart /dev/null data.csv >/dev/null 2>err
[[ $? == 1 && $(cat err) == 'veltrane: /dev/null: not a regular file, which a chart would replace' ]] ||
  fail "a chart onto /dev/null: $(cat err)"
no_temporaries "charts through links"

# Stopped by a signal while it waits for input, it removes its temporary
# file too, whichever signal ends it. The pipe is held open for writing, so
# the host blocks reading it. Job control, so that the shell does not start it
# with SIGINT and SIGQUIT ignored, as it would a background command; no core
# file for SIGQUIT.
mkfifo pipe
exec 3<>pipe
set -m
ulimit -c 0
for signal in TERM INT HUP QUIT XCPU ALRM USR1 USR2 RTMIN; do
  "$tool" --period 2 --chart stopped.svg pipe >/dev/null &
  host=$!
  # Should the host not stop, it is stopped for good after 10 s.
  (sleep 10 && kill -KILL $host 2>/dev/null) &
  guard=$!
  for _ in {1..200}; do  # up to 10 s for the temporary to appear
    [[ -n $(find . -name '.stopped.svg.*') ]] && break
    sleep 0.05
  done
  [[ -n $(find . -name '.stopped.svg.*') ]] || fail "SIG$signal: no temporary file while the chart is pending"
  kill -s "$signal" $host
  wait $host
  status=$?
  kill $guard 2>/dev/null
  expected=$((128 + $(kill -l "$signal")))
  [[ $status == "$expected" ]] || fail "stopped by SIG$signal: exit status $status, expected $expected"
  [[ ! -e stopped.svg ]] || fail "stopped by SIG$signal, a chart was written"
  no_temporaries "stopped by SIG$signal"
done
set +m
exec 3>&-

ln data.csv link.csv
for chart in ./data.csv link.csv; do
  "$tool" --period 10 -c DAX --chart "$chart" data.csv >/dev/null 2>&1
  status=$?
  [[ $status == 2 ]] || fail "--chart $chart: exit status $status, expected 2"
  cmp -s data.csv "$sample" || fail "--chart $chart changed the input"
done
"$tool" --period 10 -c DAX --chart data.csv <data.csv >/dev/null 2>&1
[[ $? == 2 ]] || fail "--chart naming standard input's file is not refused"
no_temporaries "refused charts"

# With standard output closed, the rows fail to be written; they never go
# into the chart, which would then take the descriptor standard output had.
"$tool" --period 10 -c DAX --chart closed.svg <data.csv >&- 2>err
status=$?
[[ $status == 1 && $(cat err) == 'veltrane: standard output: Bad file descriptor' ]] ||
  fail "standard output closed: exit status $status, $(cat err)"
[[ ! -e closed.svg ]] || fail "standard output closed, a chart was written"
no_temporaries "standard output closed"
