program Example;
{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{$IFDEF MSWINDOWS}{$APPTYPE CONSOLE}{$ENDIF}

uses
  SysUtils, VeltraneLib;

const
  Expected: Single = -1.66666663; { -10/6 rounded to Single }
var
  Centroid: TArray<Single>;
  I: Integer;
begin
  Centroid := Compute([1, 2, 3, 4, 5, 6], 3);
  for I := 0 to High(Centroid) do
    if IsNoValue(Centroid[I]) then
      WriteLn(I, ': no value') { the warm-up: the first Period - 1 }
    else
      WriteLn(I, ': ', FloatToStr(Centroid[I]));
  if not IsNoValue(Centroid[1]) or (Centroid[2] <> Expected) then
    Halt(1);
end.
