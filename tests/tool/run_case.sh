#!/usr/bin/env bash
# Runs the command-line host on one case of the table below and checks it:
#   run_case.sh TOOL SAMPLE_CSV CASE
# A case gives the input text (saved as the file `data` in a scratch working
# directory, and also fed to standard input), the arguments, the exit status,
# and the expected standard output, or for a failure the expected standard
# error; a failure must leave standard output empty. `pick` (a sed script)
# compares only the lines of standard output it prints. A case that draws
# chart.svg names its title in `chart`; check_chart.py then checks the file
# (run by $PYTHON, python3 when unset).
set -euo pipefail

tool=$1 sample=$2 case=$3
here=$(cd "$(dirname "$0")" && pwd)

usage_hint=$'usage: veltrane --period N [--column NAME] [--format csv|table] [--chart FILE.svg]\n'\
$'                [--progress] [FILE]\n'\
$'Try \'veltrane --help\' for more.'
one_to_five=$'1\n2\n3\n4\n5\n'
one_to_five_by_3=$'index,input,value\n0,1,\n1,2,\n2,3,-1.6666666\n3,4,-1.7777778\n4,5,-1.8333334'

input='' args=() status=0 out='' err='' pick='' chart=''
case $case in
  # Output, one number a line.
  lines_stdin)
    input=$one_to_five args=(--period 3) out=$one_to_five_by_3 ;;
  lines_file)  # CRLF, blanks around the numbers, no final line break
    input=$' 1\r\n\t2\r\n3 \r\n4\t\r\n5' args=(--period 3 data) out=$one_to_five_by_3 ;;
  nan_and_infinity)  # zero and NaN sums give no value; infinities in and out
    input=$'-inf\n1\n-1\nnan\n1e-45\n-1e30\n1e30\n' args=(--period 3)
    out=$'index,input,value\n0,-inf,\n1,1,\n2,-1,nan\n3,nan,\n4,1e-45,\n5,-1e+30,\n6,1e+30,inf' ;;
  period_min)  # a period below 1 is no error: it gives no values
    input=$'1\n2\n' args=(--period -2147483648) out=$'index,input,value\n0,1,\n1,2,' ;;
  table)
    input=$one_to_five args=(--period 3 --format table)
    out=$'index  input       value\n    0      1           -\n    1      2           -\n'\
$'    2      3  -1.6666666\n    3      4  -1.7777778\n    4      5  -1.8333334' ;;
  help)  # the usage, every option, and an example
    args=(--help) pick='1,2p;s/^  \(--[a-z]*\).*/\1/p;/^Example/,$p'
    out=${usage_hint%$'\n'*}$'\n--period\n--column\n--format\n--format\n--chart\n--progress\n--help\n'\
$'Example: the DAX column of a CSV file with a window of 10, as a table and\nas a chart:\n'\
$'  veltrane --period 10 --column DAX --format table --chart dax.svg prices.csv' ;;

  # Output, CSV.
  csv_column)  # a quoted header holding a comma, CRLF, quoted and padded numbers
    input=$'day,"A,B",DAX\r\n1,x,"1"\r\n2,y, 2 \r\n3,z, " 3"\r\n' args=(--period 2 --column DAX data)
    out=$'index,input,value\n0,1,\n1,2,-1.3333334\n2,3,-1.4' ;;
  sample)  # the bundled sample: 1860 rows, the first value at index 9
    args=(--period 10 --column DAX "$sample") pick='1p;10,11p;$p'
    out=$'index,input,value\n8,1635.47,\n9,1645.89,-5.484708\n1859,5473.72,-5.5657263' ;;

  # Charts: gaps where the input or the value is NaN, infinite or the
  # marker (zero and NaN sums, the warm-up, an input equal to the marker);
  # the title escaped for XML.
  chart_gaps)
    input=$'a&b<c>\n1\n2\n3\nnan\n4\n5\n6\ninf\n7\n8\n-8\n9\n10\n3.4e38\n11\nnan\n12\nnan\n-inf\n13\n'
    args=(--period 2 --column 'a&b<c>' --chart chart.svg data) pick=1p out=index,input,value
    chart='a&b<c> in data, period 2' ;;
  chart_sample)  # more elements than pixel columns: thinned
    args=(--period 10 --column DAX --chart chart.svg "$sample") pick=1p out=index,input,value
    chart="DAX in $sample, period 10" ;;
  progress)  # each step on standard error, the results unchanged
    input=$one_to_five args=(--period 3 --progress --chart chart.svg) out=$one_to_five_by_3
    err=$'veltrane: read 5 values from <stdin>\nveltrane: computed with period 3, 2 without a value\n'\
$'veltrane: wrote the chart to chart.svg\nveltrane: wrote 5 rows to standard output'
    chart='<stdin>, period 3' ;;

  # Bad input: exit status 1, one message, nothing written.
  bad_number)  # the column counts characters, not bytes
    input=$'day,DAX\n1,10\n\xc3\xa4,abc\n' args=(--period 2 --column DAX data) status=1
    err='veltrane: data:3:3: DAX: "abc" is not a number' ;;
  bad_number_stdin)
    input=$'1\n2\n 1,5\n' args=(--period 2) status=1
    err='veltrane: <stdin>:3:1: "1,5" is not a number' ;;
  out_of_range)
    input=$'1\n1e39\n' args=(--period 2) status=1
    err='veltrane: <stdin>:2:1: "1e39" is out of float range' ;;
  empty_line)
    input=$'1\n\n2\n' args=(--period 2) status=1
    err='veltrane: <stdin>:2:1: empty line' ;;
  missing_column)
    input=$'day,DAX\n1,2\n' args=(--period 2 --column CAC data) status=1
    err='veltrane: data:1:1: no column "CAC" in the header' ;;
  short_row)
    input=$'day,x,DAX\n1,2,3\n4,5\n' args=(--period 2 --column DAX data) status=1
    err='veltrane: data:3:4: DAX: too few fields, the column is field 3' ;;
  empty_field)
    input=$'day,DAX,x\n1,2,3\n4, ,6\n' args=(--period 2 --column DAX data) status=1
    err='veltrane: data:3:3: DAX: empty field' ;;
  unterminated_quote)
    input=$'day,DAX\n1,"2\n' args=(--period 2 --column DAX) status=1
    err='veltrane: <stdin>:2:3: unterminated quoted field' ;;
  unreadable_file)
    args=(--period 2 missing.csv) status=1
    err='veltrane: missing.csv: No such file or directory' ;;
  unwritable_chart)
    input=$one_to_five args=(--period 2 --chart missing/chart.svg) status=1
    err='veltrane: missing/chart.svg: No such file or directory' ;;

  # Bad usage: exit status 2, the message and a usage hint, nothing written.
  period_missing)
    args=(--column DAX) status=2 err="veltrane: --period is required"$'\n'$usage_hint ;;
  period_not_integer)
    args=(--period 10x) status=2
    err='veltrane: --period takes an integer, not "10x"'$'\n'$usage_hint ;;
  period_out_of_range)
    args=(--period 2147483648) status=2
    err='veltrane: --period 2147483648 is out of the 32-bit signed range'$'\n'$usage_hint ;;
  format_unknown)
    args=(--period 2 --format json) status=2
    err='veltrane: --format is csv or table, not "json"'$'\n'$usage_hint ;;

  *) echo "no case named $case" >&2; exit 1 ;;
esac

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
printf '%s' "$input" >data

code=0
"$tool" "${args[@]}" <data >stdout 2>stderr || code=$?

fail() { echo "$case: $1" >&2; exit 1; }
if [[ $code != "$status" ]]; then
  cat stderr >&2
  fail "exit status $code, expected $status"
fi
if ((status == 0)); then
  [[ -z $chart ]] || "${PYTHON:-python3}" "$here/check_chart.py" chart.svg stdout "$chart" ||
    fail "the chart is wrong"
  [[ -z $pick ]] || { sed -n "$pick" stdout >picked; mv picked stdout; }
  diff <(printf '%s\n' "$out") stdout || fail "standard output differs (< expected, > got)"
  if [[ -n $err ]]; then
    diff <(printf '%s\n' "$err") stderr || fail "standard error differs (< expected, > got)"
  else
    [[ ! -s stderr ]] || { cat stderr >&2; fail "wrote to standard error"; }
  fi
else
  [[ ! -s stdout ]] || fail "wrote to standard output despite failing"
  diff <(printf '%s\n' "$err") stderr || fail "standard error differs (< expected, > got)"
fi
