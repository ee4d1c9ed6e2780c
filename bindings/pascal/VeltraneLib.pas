{ Veltrane for Delphi (XE2 and later) and Free Pascal: the declaration of the
  library's one function, its no-value marker, and Compute, which sizes the
  output and calls it once.

  Add this unit to the host and put the library where the loader finds it:
  on Windows Veltrane.dll beside the executable, x86\Veltrane.dll for a 32-bit
  host and x64\Veltrane.dll for a 64-bit one (a DLL of the other bitness does
  not load); on Linux libveltrane.so (lib/ of the Linux archive) on the
  linker's and the loader's path, for Free Pascal with -Fl (link time) and
  LD_LIBRARY_PATH or a run path (run time).

  output[i] is the negated position-weighted centroid of the window of Period
  elements that ends at Series[i], rounded once to Single in the caller's
  rounding mode, or the marker VeltraneNoValue where there is none: the first
  Period - 1 elements, every element when Period < 1 or Period > Length, and
  windows whose plain sum is zero or NaN. A window holding infinities of one
  sign gives NaN. include/veltrane.h states the whole contract.

  Floating-point traps. Delphi and Free Pascal start with the invalid
  operation, division by zero and overflow exceptions unmasked. The library
  computes in SSE2, never changes the x87 control word or MXCSR, and raises an
  exception only where the definition's own arithmetic does: zero and NaN sums
  give the marker without a division, so a series of finite values or NaN
  never traps. What traps is a window holding an infinity (the definition
  divides infinity by infinity: EInvalidOp), a signalling NaN (EInvalidOp),
  and a quotient beyond the range of Single (EOverflow); the exception comes
  out of the call, which stops there with the output partly written. Compute
  leaves the host's masks as they are unless MaskTraps is True: then it masks
  every exception in the x87 control word and MXCSR for the call alone, puts
  both back after, flags included, and gets the defined NaN and infinity. }
unit VeltraneLib;

{$IFDEF FPC}
  {$MODE DELPHI}
  {$IFDEF UNIX}
    { A program that loads a C library must link the C library itself, or
      glibc's loader fails at exit (dl-fini.c) and the exit status is 127. }
    {$LINKLIB c}
  {$ENDIF}
{$ENDIF}
{ Typed constants are constants, not variables a host could overwrite. }
{$J-}

{$IF not (Defined(CPUX86) or Defined(CPUX64) or Defined(CPU386))}
  {$MESSAGE FATAL 'VeltraneLib: the library is built for x86 and x86-64 only'}
{$IFEND}

interface

uses
  SysUtils;

const
{$IFDEF MSWINDOWS}
  VeltraneLibrary = 'Veltrane.dll';
{$ELSE}
  VeltraneLibrary = 'veltrane'; { libveltrane.so }
{$ENDIF}
  VeltraneNoValueBits = $7F7FC99E;
  { 3.4E38, not MaxSingle. A Single, so that it compares equal to a stored
    marker (an untyped real constant is Extended, and 3.4E38 is no Single). }
  VeltraneNoValue: Single = 3.4E38;

{ The exported function: cdecl on 32-bit Windows, the platform's convention
  elsewhere. Fills Output[0..Size-1] from Input[0..Size-1]; Size <= 0 reads and
  writes nothing. Output may be Input itself. }
procedure Veltrane(Input: PSingle; Period, Size: Int32; Output: PSingle); cdecl;
  external VeltraneLibrary name 'Veltrane';

{ True for the marker's bit pattern alone (not for MaxSingle, nor any NaN). }
function IsNoValue(const Value: Single): Boolean;

{ One call over the whole series, into a new array of the same length.
  EArgumentOutOfRangeException, before the call, for a series longer than the
  library's 32-bit signed size. (Integer is 32-bit in Delphi and in Free
  Pascal's Delphi mode on every platform, so any Period is the library's.)
  MaskTraps: see "Floating-point traps" above. }
function Compute(const Series: array of Single; Period: Integer;
  MaskTraps: Boolean = False): TArray<Single>;

implementation

const
  X87ExceptionMasks = $003F;   { invalid, denormal, zero-divide, overflow, underflow, precision }
  MxcsrExceptionMasks = $1F80; { the same six, bits 7 to 12 }

function IsNoValue(const Value: Single): Boolean;
begin
  Result := PUInt32(@Value)^ = VeltraneNoValueBits;
end;

procedure CallMasked(Input: PSingle; Period, Size: Int32; Output: PSingle);
var
  ControlWord: Word;
  Mxcsr: UInt32;
begin
  ControlWord := Get8087CW;
  Mxcsr := GetMXCSR;
  Set8087CW(ControlWord or X87ExceptionMasks);
  SetMXCSR(Mxcsr or MxcsrExceptionMasks);
  try
    Veltrane(Input, Period, Size, Output);
  finally
    { MXCSR as it was, flags too: once the host's traps are back, a flag the
      call raised under the masks would be taken for the cause of the next
      trap (Free Pascal and Windows name the exception from them). }
    SetMXCSR(Mxcsr);
    Set8087CW(ControlWord);
  end;
end;

function Compute(const Series: array of Single; Period: Integer;
  MaskTraps: Boolean): TArray<Single>;
var
  Output: TArray<Single>;
begin
  if Int64(Length(Series)) > High(Int32) then
    raise EArgumentOutOfRangeException.CreateFmt(
      'VeltraneLib.Compute: a series of %d elements; the library takes at most %d',
      [Int64(Length(Series)), High(Int32)]);
  { A new array, not Result: in S := Compute(S, P) the compiler may hand
    over S itself as Result, which Series then points into. }
  SetLength(Output, Length(Series));
  if Length(Series) > 0 then
    if MaskTraps then
      CallMasked(@Series[0], Period, Length(Series), @Output[0])
    else
      Veltrane(@Series[0], Period, Length(Series), @Output[0]);
  Result := Output;
end;

end.
