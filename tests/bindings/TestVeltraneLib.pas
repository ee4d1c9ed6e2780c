{ The Pascal unit against the library, as a Delphi or Free Pascal host calls it.

    TestVeltraneLib CASES_FILE [TEST ...]

  runs the named tests (all without one) and exits 1 if any check failed.
  Free Pascal starts as a Delphi host does, with invalid operation, division
  by zero and overflow unmasked in MXCSR and the x87 control word; tests that
  need every exception masked say so. }
program TestVeltraneLib;

{$MODE DELPHI}
{ SetLength on a function's managed result, whose old contents never matter here. }
{$WARN 5093 OFF}

uses
  SysUtils, Math, BaseUnix, VeltraneLib;

type
  TCase = record
    Name: string;
    Period: Int32;
    Input: TArray<Single>;
    Expected: TArray<UInt32>;
  end;
  TTest = record
    Name: string;
    Run: procedure;
  end;

const
  { Delphi's own start-up control word: 64-bit precision, to nearest,
    invalid operation, division by zero and overflow unmasked. }
  DelphiControlWord = $1332;
  MxcsrTrapMasks = $0680;   { invalid, zero-divide, overflow }
  MxcsrFlags = $003F;       { sticky: what operations raised }
  AllExceptions = [exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, exPrecision];

var
  CasesPath: string;
  Cases: TArray<TCase>;
  Checks: Integer = 0;
  Failures: Integer = 0;

procedure Check(Passed: Boolean; const What: string);
begin
  Inc(Checks);
  if not Passed then
  begin
    Inc(Failures);
    WriteLn('FAILED: ', What);
  end;
end;

function BitsOf(Value: Single): UInt32;
begin
  Result := PUInt32(@Value)^;
end;

function FloatOf(Bits: UInt32): Single;
begin
  Result := PSingle(@Bits)^;
end;

function Hex(const Values: TArray<Single>): string;
var
  Value: Single;
begin
  Result := '';
  for Value in Values do
    Result := Result + ' ' + IntToHex(BitsOf(Value), 8);
end;

function SameBits(const A, B: TArray<Single>): Boolean;
var
  I: Integer;
begin
  Result := Length(A) = Length(B);
  for I := 0 to High(A) do
    Result := Result and (BitsOf(A[I]) = BitsOf(B[I]));
end;

function FloatsOf(const Bits: TArray<UInt32>): TArray<Single>;
var
  I: Integer;
begin
  SetLength(Result, Length(Bits));
  for I := 0 to High(Bits) do
    Result[I] := FloatOf(Bits[I]);
end;

{ tests/cases.txt: `name period | input bits | expected bits`, hexadecimal. }
function ReadCases(const Path: string): TArray<TCase>;
var
  Lines: TextFile;
  Line: string;
  Words: TArray<string>;
  Number, W: Integer;
  Value: Int64;
  C: TCase;

  procedure Bad(const Why: string);
  begin
    raise Exception.CreateFmt('%s:%d: %s', [Path, Number, Why]);
  end;

  function ReadBits: TArray<UInt32>;
  begin
    Result := nil;
    while (W <= High(Words)) and (Words[W] <> '|') do
    begin
      if (Length(Words[W]) <> 8) or not TryStrToInt64('$' + Words[W], Value) then
        Bad('not a bit pattern: ' + Words[W]);
      Result := Result + [UInt32(Value)];
      Inc(W);
    end;
    Inc(W); { the | }
  end;

begin
  Result := nil;
  AssignFile(Lines, Path);
  Reset(Lines);
  try
    Number := 0;
    while not Eof(Lines) do
    begin
      ReadLn(Lines, Line);
      Inc(Number);
      if (Line = '') or (Line[1] = '#') then
        Continue;
      Words := Line.Split([' '], TStringSplitOptions.ExcludeEmpty);
      if (Length(Words) < 3) or (Words[2] <> '|') or not TryStrToInt(Words[1], C.Period) then
        Bad('not `name period |`');
      C.Name := Words[0];
      W := 3;
      C.Input := FloatsOf(ReadBits);
      C.Expected := ReadBits;
      if (Length(C.Input) = 0) or (Length(C.Expected) <> Length(C.Input)) then
        Bad('input and expected differ in length');
      Result := Result + [C];
    end;
  finally
    CloseFile(Lines);
  end;
end;

{ The library called directly, as a host that declares it by hand would. }
function Direct(const Input: TArray<Single>; Period: Int32): TArray<Single>;
begin
  SetLength(Result, Length(Input));
  Veltrane(PSingle(Input), Period, Length(Input), PSingle(Result));
end;

function Masked(const Input: TArray<Single>; Period: Int32): TArray<Single>;
var
  Saved: TFPUExceptionMask;
begin
  Saved := SetExceptionMask(AllExceptions);
  try
    Result := Direct(Input, Period);
  finally
    SetExceptionMask(Saved);
  end;
end;

{ Price-like closes: a random walk in cents around 1000. }
function Prices(Count: Integer): TArray<Single>;
var
  I: Integer;
  Cents: Integer;
begin
  SetLength(Result, Count);
  Cents := 100000;
  for I := 0 to Count - 1 do
  begin
    Cents := Max(100, Cents + Random(201) - 100);
    Result[I] := Cents / 100;
  end;
end;

{ Positive values of any exponent: no sliding stretch, and every quotient
  within -Period .. -1, so nothing to trap on either. }
function WidePositive(Count: Integer): TArray<Single>;
var
  I: Integer;
begin
  SetLength(Result, Count);
  for I := 0 to Count - 1 do
    Result[I] := (1 + Random) * Power(2, Random(250) - 125);
end;

{ Small whole numbers, zeros of both signs and quiet NaN: windows whose sums
  are zero or NaN, every sum exact. }
function ZerosAndNaN(Count: Integer): TArray<Single>;
const
  Pattern: array[0..9] of Single = (1, -1, 0, -0.0, 2, -2, 3, 0, -3, 1);
var
  I: Integer;
begin
  SetLength(Result, Count);
  for I := 0 to Count - 1 do
    if I mod 7 = 3 then
      Result[I] := NaN
    else
      Result[I] := Pattern[Random(Length(Pattern))];
end;

{ The series, with their periods, whose definition raises none of the
  exceptions a Delphi host unmasks. }
type
  TSeries = record
    Name: string;
    Input: TArray<Single>;
    Periods: TArray<Int32>;
  end;

function QuietSeries: TArray<TSeries>;

  function Series(const Name: string; const Input: TArray<Single>;
    const Periods: TArray<Int32>): TSeries;
  begin
    Result.Name := Name;
    Result.Input := Input;
    Result.Periods := Periods;
  end;

begin
  RandSeed := 20240601;
  Result := [
    { Sliding stretches, above the length where the call asks the CPU. }
    Series('prices', Prices(20000), [1, 5, 10, 50, 200]),
    { Sliding gives way to summing anew part-way through. }
    Series('prices then wide', Prices(15000) + WidePositive(5000), [10, 50]),
    Series('zero and NaN sums', ZerosAndNaN(300), [1, 2, 3, 7, 300]),
    Series('short', Prices(7), [0, -1, 3, 7, 8])];
end;

{ A named case whose definition raises no exception: no infinity nor
  signalling NaN in, and no quotient beyond Single (an infinity out). }
function Quiet(const C: TCase): Boolean;
var
  Value: Single;
  Bits: UInt32;
begin
  Result := True;
  for Value in C.Input do
    Result := Result and not IsInfinite(Value) and
      not (IsNaN(Value) and (BitsOf(Value) and $00400000 = 0));
  for Bits in C.Expected do
    Result := Result and not IsInfinite(FloatOf(Bits));
end;

procedure TestNamedCases;
var
  Saved: TFPUExceptionMask;
  C: TCase;
  Expected, Actual: TArray<Single>;
begin
  Saved := SetExceptionMask(AllExceptions);
  try
    for C in Cases do
    begin
      Expected := FloatsOf(C.Expected);
      Actual := Compute(C.Input, C.Period);
      Check(SameBits(Actual, Expected), C.Name + ': Compute gave' + Hex(Actual) + ', expected' + Hex(Expected));
      Actual := Direct(C.Input, C.Period);
      Check(SameBits(Actual, Expected), C.Name + ': the direct call gave' + Hex(Actual));
    end;
  finally
    SetExceptionMask(Saved);
  end;
end;

function NamedCase(const Name: string): TCase;
begin
  for Result in Cases do
    if Result.Name = Name then
      Exit;
  raise Exception.CreateFmt('%s has no case %s', [CasesPath, Name]);
end;

procedure TestComputeMatchesDirectCalls;
const
  Four: array[0..3] of Single = (1, 2, 3, 4);
var
  S: TSeries;
  Period: Int32;
  Series, Expected: TArray<Single>;
begin
  for S in QuietSeries do
    for Period in S.Periods do
      Check(SameBits(Compute(S.Input, Period), Masked(S.Input, Period)),
        Format('%s, period %d: Compute and the direct call differ', [S.Name, Period]));
  Check(Length(Compute([], 3)) = 0, 'an empty series gives an empty array');
  { The result assigned to the series it was computed from. }
  Series := Prices(1000);
  Expected := Masked(Series, 10);
  Series := Compute(Series, 10);
  Check(SameBits(Series, Expected), 'S := Compute(S, 10)');
  { An open array takes a slice of a static array: its elements alone. }
  Check(SameBits(Compute(Slice(Four, 3), 3), Masked([1, 2, 3], 3)), 'a slice of a static array');
end;

procedure TestMarker;
var
  Bits: UInt32;
  Output: TArray<Single>;
begin
  Check(BitsOf(VeltraneNoValue) = $7F7FC99E, 'VeltraneNoValue is ' + IntToHex(BitsOf(VeltraneNoValue), 8));
  Check(VeltraneNoValueBits = $7F7FC99E, 'VeltraneNoValueBits');
  Check(IsNoValue(VeltraneNoValue), 'IsNoValue(VeltraneNoValue)');
  { Neighbours, MaxSingle, the negated marker, NaN and infinity are values. }
  for Bits in TArray<UInt32>.Create($7F7FC99D, $7F7FC99F, $7F7FFFFF, $FF7FC99E, $7FC00000,
    $7FFFC99E, $7F800000, 0) do
    Check(not IsNoValue(FloatOf(Bits)), IntToHex(Bits, 8) + ' is taken for the marker');
  Output := Compute([1, 2, 3], 2);
  Check(IsNoValue(Output[0]) and (Output[0] = VeltraneNoValue) and not IsNoValue(Output[1]),
    'the warm-up holds the marker, which compares equal to VeltraneNoValue');
end;

{ A series of 2^31 elements, mapped and never touched: refused before
  anything is allocated or called. }
procedure TestLengthBeyondInt32;
type
  TLongest = array[0..High(Int32)] of Single;
  PLongest = ^TLongest;
var
  Memory: Pointer;
  Raised: Boolean;
begin
  Memory := Fpmmap(nil, SizeOf(TLongest), PROT_READ, MAP_PRIVATE or MAP_ANONYMOUS or MAP_NORESERVE, -1, 0);
  if Memory = MAP_FAILED then
  begin
    Check(False, 'cannot map 8 GiB of address space');
    Exit;
  end;
  try
    Raised := False;
    try
      Compute(PLongest(Memory)^, 10);
    except
      on EArgumentOutOfRangeException do
        Raised := True;
    end;
    Check(Raised, 'a series of 2^31 elements raises EArgumentOutOfRangeException');
  finally
    Fpmunmap(Memory, SizeOf(TLongest));
  end;
end;

{ The control words a Delphi host runs with, and whether a call changed them. }
type
  TControlWords = record
    X87: Word;
    Mxcsr: UInt32;
  end;

function ControlWords: TControlWords;
begin
  Result.X87 := Get8087CW;
  Result.Mxcsr := GetMXCSR;
end;

function DelphiHost: TControlWords;
begin
  Set8087CW(DelphiControlWord);
  SetMXCSR(GetMXCSR and not MxcsrTrapMasks);
  Result := ControlWords;
end;

{ The controls as they were; the flags as the call may leave them. }
function Unchanged(const Before: TControlWords): Boolean;
begin
  Result := (Get8087CW = Before.X87) and
    (GetMXCSR and not MxcsrFlags = Before.Mxcsr and not MxcsrFlags);
end;

{ Data whose definition raises nothing: no trap, the same bits as with every
  exception masked, the control words as they were. }
procedure TestDelphiControlWord;
var
  Before: TControlWords;
  Saved: Word;
  C: TCase;
  S: TSeries;
  Period: Int32;
  Quiets: Integer;

  procedure Expect(const Input, Expected: TArray<Single>; Period: Int32; const Name: string);
  var
    MaskTraps: Boolean;
  begin
    try
      Check(SameBits(Direct(Input, Period), Expected), Name + ': the direct call');
      for MaskTraps in [False, True] do
        Check(SameBits(Compute(Input, Period, MaskTraps), Expected),
          Format('%s: Compute (MaskTraps %s)', [Name, BoolToStr(MaskTraps, True)]));
    except
      on E: Exception do
        Check(False, Name + ': ' + E.ClassName + ': ' + E.Message);
    end;
    Check(Unchanged(Before), Name + ': the control words changed');
  end;

begin
  Saved := Get8087CW;
  Before := DelphiHost;
  try
    { Bit 6 is reserved and reads as 1. }
    Check(Before.X87 and not $0040 = DelphiControlWord,
      'the x87 control word is ' + IntToHex(Before.X87, 4));
    Quiets := 0;
    for C in Cases do
      if Quiet(C) then
      begin
        Inc(Quiets);
        Expect(C.Input, FloatsOf(C.Expected), C.Period, C.Name);
      end;
    Check(Quiets >= 25, Format('only %d named cases raise nothing', [Quiets]));
    for S in QuietSeries do
      for Period in S.Periods do
        Expect(S.Input, Masked(S.Input, Period), Period, Format('%s, period %d', [S.Name, Period]));
  finally
    Set8087CW(Saved);
  end;
end;

{ Where the definition raises an unmasked exception the host gets it from
  the call, and its control words stay as they were; MaskTraps gives the
  defined values instead. }
procedure TestTraps;
var
  Before: TControlWords;
  Saved: Word;

  procedure Expect(const Name: string; const Input: TArray<Single>; Period: Int32;
    Raises: ExceptClass);
  var
    Raised: string;
    Expected: TArray<Single>;
    Flags: TControlWords;
  begin
    Raised := 'nothing';
    { Free Pascal names the exception from MXCSR's flags: none left from before. }
    SetMXCSR(GetMXCSR and not MxcsrFlags);
    try
      Compute(Input, Period);
    except
      on E: Exception do
        Raised := E.ClassName;
    end;
    Check(Raised = Raises.ClassName, Format('%s: raised %s, not %s', [Name, Raised, Raises.ClassName]));
    Check(Unchanged(Before), Name + ': the control words changed after the exception');
    Expected := Masked(Input, Period);
    SetMXCSR(GetMXCSR and not MxcsrFlags);
    Flags := ControlWords;
    try
      Check(SameBits(Compute(Input, Period, True), Expected), Name + ': MaskTraps');
    except
      on E: Exception do
        Check(False, Name + ': MaskTraps raised ' + E.ClassName);
    end;
    { The flags too, or the host's next trap could be named after them. }
    Check(GetMXCSR = Flags.Mxcsr, Name + ': MaskTraps left MXCSR ' + IntToHex(GetMXCSR, 8));
    Check(Get8087CW = Flags.X87, Name + ': MaskTraps left the x87 control word changed');
  end;

  procedure ExpectCase(const Name: string; Raises: ExceptClass);
  var
    C: TCase;
  begin
    C := NamedCase(Name);
    Expect(Name, C.Input, C.Period, Raises);
  end;

var
  WithInfinity: TArray<Single>;
begin
  Saved := Get8087CW;
  Before := DelphiHost;
  try
    { The definition divides infinity by infinity. }
    ExpectCase('infinities', EInvalidOp);
    ExpectCase('infinities_same_sign', EInvalidOp);
    WithInfinity := Prices(201);
    WithInfinity[100] := Infinity;
    Expect('an infinity among prices', WithInfinity, 10, EInvalidOp);
    Expect('a signalling NaN', [1, FloatOf($7FA00000), 2], 2, EInvalidOp);
    { A quotient beyond Single. }
    ExpectCase('overflow', EOverflow);
    ExpectCase('summation_order_negative_overflow', EOverflow);
  finally
    Set8087CW(Saved);
  end;
end;

const
  Tests: array[0..5] of TTest = (
    (Name: 'named_cases'; Run: TestNamedCases),
    (Name: 'compute_matches_direct_calls'; Run: TestComputeMatchesDirectCalls),
    (Name: 'marker'; Run: TestMarker),
    (Name: 'length_beyond_int32'; Run: TestLengthBeyondInt32),
    (Name: 'delphi_control_word'; Run: TestDelphiControlWord),
    (Name: 'traps'; Run: TestTraps));

procedure Run(const Name: string);
var
  T: TTest;
begin
  for T in Tests do
    if T.Name = Name then
    begin
      T.Run;
      Exit;
    end;
  WriteLn(ErrOutput, 'TestVeltraneLib: no test ', Name);
  Halt(2);
end;

var
  T: TTest;
  I: Integer;
begin
  if ParamCount < 1 then
  begin
    WriteLn(ErrOutput, 'usage: TestVeltraneLib CASES_FILE [TEST ...]');
    Halt(2);
  end;
  CasesPath := ParamStr(1);
  try
    Cases := ReadCases(CasesPath);
  except
    on E: Exception do
    begin
      WriteLn(ErrOutput, 'TestVeltraneLib: ', E.Message);
      Halt(2);
    end;
  end;
  if ParamCount = 1 then
    for T in Tests do
      T.Run
  else
    for I := 2 to ParamCount do
      Run(ParamStr(I));
  WriteLn(Format('%d checks, %d failed', [Checks, Failures]));
  if Failures > 0 then
    Halt(1);
end.
