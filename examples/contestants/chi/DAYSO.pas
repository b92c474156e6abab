{ Too slow: never stops. }
var i: longint;
begin
  i := 0;
  while true do
    i := (i + 1) mod 1000;
end.
