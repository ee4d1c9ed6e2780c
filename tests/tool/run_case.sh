#!/usr/bin/env bash
# Runs the command-line host on one case of the table below and checks it:
#   run_case.sh TOOL SAMPLE_CSV CASE
# A case gives the input text (saved as the file `data` in a scratch working
# directory, and also fed to standard input; `raw` instead is a printf format,
# for bytes a shell variable cannot hold), the arguments, the exit status,
# and the expected standard output, or for a failure the expected standard
# error; a failure must leave standard output empty. `to` sends standard
# output elsewhere than to the file checked. `pick` (a sed script)
# compares only the lines of standard output it prints. A case that draws
# chart.svg names its title in `chart`; check_chart.py then checks the file
# (run by $PYTHON, python3 when unset), and `labels` lists index labels (an
# extended regular expression of them) the chart's index axis must show.
set -euo pipefail

tool=$1 sample=$2 case=$3
here=$(cd "$(dirname "$0")" && pwd)

usage_hint=$'Usage: veltrane --period N [OPTION]... [FILE]\nTry \'veltrane --help\' for more.'
one_to_five=$'1\n2\n3\n4\n5\n'
one_to_five_by_3=$'index,input,value\n0,1,\n1,2,\n2,3,-1.6666666\n3,4,-1.7777778\n4,5,-1.8333334'

input='' raw='' args=() status=0 out='' err='' pick='' chart='' labels='' to=stdout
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
    args=(--help) pick='1p;s/^  \(-., \)\{0,1\}\(--[a-z-]*\).*/\2/p;/^Examples/,$p'
    out=${usage_hint%$'\n'*}$'\n--period\n--column\n--index-column\n--format\n--format\n--chart\n'\
$'--progress\n--help\n--version\n--\n'\
$'Examples:\nThe DAX column of a CSV file with a window of 10, as a table and as a chart.\n'\
$'  veltrane --period 10 -c DAX -f table --chart dax.svg prices.csv' ;;
  version)  # the project's version, which the test is given in PROJECT_VERSION
    args=(--version) out="veltrane ${PROJECT_VERSION:?}" ;;
  option_equals)
    input=$one_to_five args=(--period=3 --format=csv) out=$one_to_five_by_3 ;;
  option_short)
    input=$one_to_five args=(-p 3 -fcsv -- data) out=$one_to_five_by_3 ;;
  line_ends_cr)  # old Mac exports: CR alone ends a line
    input=$'1\r2\r3\r4\r5\r' args=(--period 3) out=$one_to_five_by_3 ;;
  blank_last_lines)  # a blank line, even one of blanks, at the end of a file
    input=$'1\n2\n3\n4\n5\n\n \n' args=(--period 3) out=$one_to_five_by_3 ;;
  plus_sign)
    input=$'+1\n2\n+3\n4e0\n+5.0\n' args=(--period 3) out=$one_to_five_by_3 ;;
  hexadecimal)  # as C reads it, printf's %a
    input=$'0x1p3\n-0X1.8p1\n+0x.8p1\n0x1p-149\n' args=(--period 1)
    out=$'index,input,value\n0,8,-1\n1,-3,-1\n2,1,-1\n3,1e-45,-1' ;;
  # Output, CSV.
  csv_column)  # a quoted header holding a comma, CRLF, quoted and padded numbers
    input=$'day,"A,B",DAX\r\n1,x,"1"\r\n2,y, 2 \r\n3,z, " 3"\r\n' args=(--period 2 --column DAX data)
    out=$'index,input,value\n0,1,\n1,2,-1.3333334\n2,3,-1.4' ;;
  sample)  # the bundled sample: 1860 rows, the first value at index 9
    args=(--period 10 --column DAX "$sample") pick='1p;10,11p;$p'
    out=$'index,input,value\n8,1635.47,\n9,1645.89,-5.484708\n1859,5473.72,-5.5657263' ;;
  index_column)  # carried through, quoted again where CSV needs it; records across lines
    input=$'day,DAX\r\n"1991-07-01",1\r\n" x,""y"" ",2\r\n"two\r\nlines",3\r\n'
    args=(--period 2 --column DAX --index-column day data)
    out=$'day,input,value\n1991-07-01,1,\n" x,""y"" ",2,-1.3333334\n"two\r\nlines",3,-1.4' ;;
  index_column_controls)  # labels that could drive a terminal are written escaped
    input=$'day,v\n\e]0;x\a,1\n"a\tb",2\n' args=(-p 2 -c v -i day)
    out=$'day,input,value\n\\x1b]0;x\\x07,1,\na\tb,2,-1.3333334' ;;
  index_column_table)  # as wide as the labels, control characters escaped
    input=$'when,v\n1991-07-01,1\n"a\tb",2\n' args=(--period 2 -c v -i when -f table)
    out=$'      when  input       value\n1991-07-01      1           -\n      a\\tb      2  -1.3333334' ;;
  # Charts: gaps where the input or the value is NaN, infinite or the
  # marker (zero and NaN sums, the warm-up, an input equal to the marker);
  # the title escaped for XML.
  chart_gaps)
    input=$'a&b<c>\n1\n2\n3\nnan\n4\n5\n6\ninf\n7\n8\n-8\n9\n10\n3.4e38\n11\nnan\n12\nnan\n-inf\n13\n'
    args=(--period 2 --column 'a&b<c>' --chart chart.svg data) pick=1p out=index,input,value
    chart='a&b<c> in data, period 2' ;;
  chart_not_xml)  # U+FFFE and U+FFFF, which XML cannot hold, as ? in the title and labels
    input=$'a\xef\xbf\xbfb,t\n1,\xef\xbf\xbe\n2,x\n'
    args=(--period 2 --column $'a\xef\xbf\xbfb' --index-column t --chart chart.svg data)
    pick=1p out=t,input,value chart='a?b in data, period 2' ;;
  chart_sample)  # more elements than pixel columns: thinned
    args=(--period 10 --column DAX --chart chart.svg "$sample") pick=1p out=index,input,value
    chart="DAX in $sample, period 10" ;;
  chart_index_labels)  # the index axis labelled with the index column at its ticks
    args=(--period 10 -c DAX -i day --chart chart.svg "$sample") pick=1p out=day,input,value
    chart="DAX in $sample, period 10" labels='>(1|201|401|601|801|1001|1201|1401|1601|1801)</text>'
    ;;
  progress)  # each step on standard error, the results unchanged
    input=$one_to_five args=(--period 3 --progress --chart chart.svg) out=$one_to_five_by_3
    err=$'veltrane: read 5 values from <stdin>\nveltrane: computed with period 3, 2 without a value\n'\
$'veltrane: wrote 5 rows to standard output\nveltrane: wrote the chart to chart.svg'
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
  out_of_range_hexadecimal)  # the first power of two past the largest float
    input=$'1\n-0x1p128\n' args=(--period 2) status=1
    err='veltrane: <stdin>:2:1: "-0x1p128" is out of float range' ;;
  out_of_range_tiny)  # below half the smallest subnormal: it would read as 0
    input=$'1\n1e-46\n' args=(--period 2) status=1
    err='veltrane: <stdin>:2:1: "1e-46" is out of float range' ;;
  empty_line)
    input=$'1\n\n2\n' args=(--period 2) status=1
    err='veltrane: <stdin>:2:1: empty line' ;;
  doubled_byte_order_mark)  # the second one is text, shown escaped
    input=$'\xef\xbb\xbf\xef\xbb\xbfa,b\n1,2\n' args=(--period 2 -c a) status=1
    err='veltrane: <stdin>:1:1: no column "a" in the header (one of: \ufeffa, b)' ;;
  missing_column)
    input=$'day,DAX\n1,2\n' args=(--period 2 --column CAC data) status=1
    err='veltrane: data:1:1: no column "CAC" in the header (one of: day, DAX)' ;;
  duplicate_column)
    input=$'day,DAX,"DAX"\n1,2,3\n' args=(--period 2 --column DAX data) status=1
    err='veltrane: data:1:9: the header names column "DAX" twice, as fields 2 and 3' ;;
  header_without_column)  # a hint to pick a column
    input=$'day,DAX\n1,2\n' args=(--period 2 data) status=1
    err='veltrane: data:1:1: "day,DAX" is not a number; the first line looks like a header: '\
'pick a column with --column NAME (one of: day, DAX)' ;;
  blank_line_inside)  # blank lines are only ignored at the end
    input=$'1\n2\n\n\n3\n\n' args=(--period 2) status=1
    err='veltrane: <stdin>:3:1: empty line' ;;
  hexadecimal_bad)  # no sign after the 0x, nor inf or nan (which from_chars would take there)
    input=$'1\n0x-1\n' args=(--period 2) status=1 err='veltrane: <stdin>:2:1: "0x-1" is not a number' ;;
  plus_twice)
    input=$'1\n+-2\n' args=(--period 2) status=1
    err='veltrane: <stdin>:2:1: "+-2" is not a number' ;;
  control_bytes)  # an escape sequence and a NUL are shown escaped, never raw
    raw='1\n\033[2J\0007\n' args=(--period 2) status=1
    err='veltrane: <stdin>:2:1: "\x1b[2J\x007" is not a number' ;;
  carriage_return_in_field)
    input=$'v\n"1\r"\n' args=(--period 2 -c v) status=1
    err='veltrane: <stdin>:2:1: v: "1\r" is not a number' ;;
  not_utf8)  # a stray byte, a C1 control (CSI), a right-to-left override, a surrogate
    raw='1\n\377\302\233m\342\200\256x\355\240\200\n' args=(--period 2) status=1
    err='veltrane: <stdin>:2:1: "\xff\u009bm\u202ex\xed\xa0\x80" is not a number' ;;
  long_value)  # the excerpt is cut
    input=$'1\n'$(printf 'x%.0s' {1..5000})$'\n' args=(--period 2) status=1
    err='veltrane: <stdin>:2:1: "'$(printf 'x%.0s' {1..40})'..." is not a number' ;;
  long_line)  # a line past the limit: no end of line for a megabyte
    input=$'1\n'$(printf '%01048577d' 0) args=(--period 2 data) status=1
    err='veltrane: data:2:1: a line longer than 1048576 bytes' ;;
  open_quote)  # a quote left open runs on over lines to the end
    input=$'v\n1\n"2\n3\n' args=(--period 2 -c v) status=1
    err='veltrane: <stdin>:3:1: unterminated quoted field' ;;
  utf16_bom)
    raw='\377\3761\000\n\000' args=(--period 2 data) status=1
    err='veltrane: data:1:1: the input looks like UTF-16 text; convert it to UTF-8 first (iconv -f UTF-16 -t UTF-8)' ;;
  utf16_without_bom)
    raw='\0001\000\n\0002\000\n' args=(--period 2 data) status=1
    err='veltrane: data:1:1: the input looks like UTF-16 text; convert it to UTF-8 first (iconv -f UTF-16 -t UTF-8)' ;;
  file_name_escaped)  # names from the command line are shown escaped too
    args=(--period 2 $'no\e]0;such') status=1
    err='veltrane: no\x1b]0;such: No such file or directory' ;;
  file_name_empty)  # in quotes, which alone show it
    args=(--period 2 '') status=1 err='veltrane: "": No such file or directory' ;;
  chart_name_empty)
    input=$one_to_five args=(--period 2 --chart '') status=1
    err='veltrane: "": not the name of a file' ;;
  short_row)
    input=$'day,x,DAX\n1,2,3\n4,5\n' args=(--period 2 --column DAX data) status=1
    err='veltrane: data:3:4: DAX: too few fields, the column is field 3' ;;
  empty_field)
    input=$'day,DAX,x\n1,2,3\n4, ,6\n' args=(--period 2 --column DAX data) status=1
    err='veltrane: data:3:3: DAX: empty field' ;;
  unterminated_quote)
    input=$'day,DAX\n1,"2\n' args=(--period 2 --column DAX) status=1
    err='veltrane: <stdin>:2:3: unterminated quoted field' ;;
  quote_in_other_column)  # a column not picked is read to the same rules: no rows swallowed
    input=$'day,close,note\n1,10,ok\n2,11,"5 inch\n3,12,ok\n4,13,"fine"\n5,14,ok\n'
    args=(-p 2 -c close -i day data) status=1
    err='veltrane: data:5:7: text after the closing quote of a field' ;;
  open_quote_in_other_column)  # nor the rest of the file
    input=$'day,close,note\n1,10,ok\n2,11,"5 inch\n3,12,ok\n' args=(-p 2 -c close) status=1
    err='veltrane: <stdin>:3:6: unterminated quoted field' ;;
  long_row)  # thousands separators: a field more than the header has
    input=$'price\n1,250.50\n999.75\n' args=(-p 2 -c price) status=1
    err='veltrane: <stdin>:2:3: too many fields: 2 where the header has 1' ;;
  short_row_past_column)  # the picked column is there, a later one is not
    input=$'day,DAX,x\n1,2,3\n4,5\n' args=(-p 2 -c DAX) status=1
    err='veltrane: <stdin>:3:4: too few fields: 2 where the header has 3' ;;
  unreadable_file)
    args=(--period 2 missing.csv) status=1
    err='veltrane: missing.csv: No such file or directory' ;;
  unwritable_chart)  # known before anything is read or written
    input=$one_to_five args=(--period 2 --chart missing/chart.svg) status=1
    err='veltrane: missing/chart.svg: No such file or directory' ;;
  help_unwritable)
    args=(--help) to=/dev/full status=1 err='veltrane: standard output: No space left on device' ;;
  output_unwritable)
    input=$one_to_five args=(--period 2) to=/dev/full status=1
    err='veltrane: standard output: No space left on device' ;;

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
  option_repeated)  # not "the last one wins"
    args=(--period 2 -p 3) status=2
    err='veltrane: --period may be given only once'$'\n'$usage_hint ;;
  option_unknown)
    args=(--period 2 --perod 3) status=2 err='veltrane: unknown option --perod'$'\n'$usage_hint ;;
  option_three_dashes)  # named, not taken for a FILE
    args=(-p 3 ---period 3 f) status=2 err='veltrane: unknown option ---period'$'\n'$usage_hint ;;
  option_short_unknown)
    args=(-p 3 -x) status=2 err='veltrane: unknown option -x'$'\n'$usage_hint ;;
  option_abbreviated)  # as getopt_long takes them, where only one option begins so
    input=$one_to_five args=(--per 3 --form=csv) out=$one_to_five_by_3 ;;
  option_ambiguous)
    args=(--p 3) status=2
    err='veltrane: option --p is ambiguous (--period, --progress)'$'\n'$usage_hint ;;
  file_twice)
    args=(-p 3 a b) status=2 err='veltrane: more than one FILE'$'\n'$usage_hint ;;
  option_without_value)
    args=(--period) status=2 err='veltrane: --period needs a value'$'\n'$usage_hint ;;
  option_empty_value)  # not the next argument taken for the value
    input=$'v\n5\n' args=(--period 1 --column= data) status=2
    err='veltrane: --column needs a value'$'\n'$usage_hint ;;
  flag_with_value)  # not --progress=no for no progress
    args=(--period 2 --progress=no) status=2 err='veltrane: --progress takes no value'$'\n'$usage_hint ;;
  index_column_alone)
    args=(--period 2 --index-column day) status=2
    err='veltrane: --index-column needs --column: it names a column of CSV input'$'\n'$usage_hint ;;
  chart_is_input)  # refused before anything is read
    input=$one_to_five args=(--period 2 --chart data data) status=2
    err='veltrane: --chart data names the input file'$'\n'$usage_hint ;;
  chart_is_output)  # renamed over it, the chart would take the rows' place
    input=$one_to_five args=(--period 2 --chart ./stdout data) status=2
    err='veltrane: --chart ./stdout names the file standard output writes to'$'\n'$usage_hint ;;
  input_is_output)  # rows appended to the input would be read again
    args=(--period 2 ./stdout) status=2
    err='veltrane: ./stdout is the file standard output writes to'$'\n'$usage_hint ;;
  chart_dash)  # not standard output, nor a file named -
    input=$one_to_five args=(--period 2 --chart - data) status=2
    err='veltrane: --chart takes the name of a file: standard output is for the rows'$'\n'$usage_hint ;;

  *) echo "no case named $case" >&2; exit 1 ;;
esac

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
if [[ -n $raw ]]; then printf "$raw" >data; else printf '%s' "$input" >data; fi

code=0
"$tool" "${args[@]}" <data >"$to" 2>stderr || code=$?
[[ -e stdout ]] || : >stdout

fail() { echo "$case: $1" >&2; exit 1; }
if [[ $code != "$status" ]]; then
  cat stderr >&2
  fail "exit status $code, expected $status"
fi
if ((status == 0)); then
  [[ -z $chart ]] || "${PYTHON:-python3}" "$here/check_chart.py" chart.svg stdout "$chart" ||
    fail "the chart is wrong"
  if [[ -n $labels ]]; then
    [[ $(grep -cE "$labels" chart.svg) == 10 ]] || fail "the index axis lacks the labels $labels"
  fi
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
