{ Allocates and fills ParamStr(1) MiB; exit code 3 when the heap refuses. }
program alloc;
var n: PtrUInt; p: Pointer; code: Word;
begin
  ReturnNilIfGrowHeapFails := true;
  Val(ParamStr(1), n, code);
  n := n * 1048576;
  GetMem(p, n);
  if p = nil then Halt(3);
  FillChar(p^, n, 1);
  WriteLn(n);
end.
