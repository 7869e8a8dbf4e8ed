{ Independent reader for the xBase engine's tests: Free Pascal's TDbf opens a table, lists the
  tags of its production index and prints the physical record numbers in the order of each tag
  named on the command line (deleted records included); or walks one .NDX file.
  It also writes indexes of its own, for the engine to read.
  Usage: tdbfwalk TABLE.DBF [TAG ...]
         tdbfwalk TABLE.DBF --ndx FILE.NDX
         tdbfwalk TABLE.DBF --dump            (deleted flag and fields of every record)
         tdbfwalk TABLE.DBF --create TAG-OR-FILE.NDX EXPRESSION [--descending] }
program tdbfwalk;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, BaseUnix, db, dbf;

procedure Walk(D: TDbf);
begin
  D.First;
  while not D.EOF do
  begin
    WriteLn(D.PhysicalRecNo);
    D.Next;
  end;
end;

procedure Dump(D: TDbf);
var
  I: Integer;
begin
  D.First;
  while not D.EOF do
  begin
    if D.IsDeleted then
      Write('*')
    else
      Write(' ');
    for I := 0 to D.FieldCount - 1 do
      Write('|', D.Fields[I].AsString);
    WriteLn;
    D.Next;
  end;
end;

{ TDbf 3.2.2 evaluates UPPER() and LOWER() in place in a result buffer of 32 bytes that its own
  Append may have just moved: on an argument of 29 characters or more, the first evaluation (at
  the opening of any index holding such a key, whoever wrote it, and at the creation of one)
  changes the case of letters in the block just freed, where the heap keeps its free-list link.
  The heap breaks later (runtime error 217 or "Access violation") whenever a byte of that address
  looks like a letter: at random, with address space randomisation. Freed blocks wait here in a
  queue before the heap gets them back, so that write lands in a block nobody uses yet; the walk
  still reads the index pages as TDbf always does. Applications built on that TDbf still crash on
  such indexes. }
const
  HeldBlocks = 4096;
var
  HeapManager: TMemoryManager;
  Held: array[0..HeldBlocks - 1] of Pointer;
  NextHeld: Integer = 0;

procedure Hold(P: Pointer);
begin
  if P = nil then
    Exit;
  if Held[NextHeld] <> nil then
    HeapManager.FreeMem(Held[NextHeld]);
  Held[NextHeld] := P;
  NextHeld := (NextHeld + 1) mod HeldBlocks;
end;

function HoldFreeMem(P: Pointer): PtrUInt;
begin
  Hold(P);
  Result := 0;
end;

function HoldFreeMemSize(P: Pointer; Size: PtrUInt): PtrUInt;
begin
  Hold(P);
  Result := 0;
end;

function HoldReAllocMem(var P: Pointer; Size: PtrUInt): Pointer;
var
  Moved: Pointer;
  Count: PtrUInt;
begin
  Moved := nil;
  if Size > 0 then
  begin
    Moved := HeapManager.GetMem(Size);
    if P <> nil then
    begin
      Count := HeapManager.MemSize(P);
      if Count > Size then
        Count := Size;
      Move(P^, Moved^, Count);
    end;
  end;
  Hold(P);
  P := Moved;
  Result := Moved;
end;

procedure HoldFreedBlocks;
var
  Holding: TMemoryManager;
begin
  GetMemoryManager(HeapManager);
  Holding := HeapManager;
  Holding.FreeMem := @HoldFreeMem;
  Holding.FreeMemSize := @HoldFreeMemSize;
  Holding.ReAllocMem := @HoldReAllocMem;
  SetMemoryManager(Holding);
end;

var
  D: TDbf;
  Names: TStringList;
  I: Integer;
  Options: TIndexOptions;
  Alias: string;
begin
  HoldFreedBlocks;
  Alias := '';
  D := TDbf.Create(nil);
  try
    try
      SetCurrentDir(ExtractFilePath(ExpandFileName(ParamStr(1))));
      D.FilePath := ExtractFilePath(ExpandFileName(ParamStr(1)));
      D.TableName := ExtractFileName(ParamStr(1));
      D.ShowDeleted := True;
      if ParamStr(2) = '--create' then
      begin
        D.Exclusive := True;
        D.Open;
        Options := [];
        if Pos('(', ParamStr(4)) > 0 then
          Options := Options + [ixExpression];
        if ParamStr(5) = '--descending' then
          Options := Options + [ixDescending];
        D.AddIndex(ParamStr(3), ParamStr(4), Options);
        D.Close;
        Exit;
      end;
      { TDbf looks for FOO.MDX in upper case only when its whole path is in upper case, folder
        included, and for FOO.mdx otherwise: a link, for the time of the walk, lets it find the
        FOO.MDX that dBASE names. }
      if FileExists(ChangeFileExt(D.TableName, '.MDX')) and
        not FileExists(ChangeFileExt(D.TableName, '.mdx')) then
      begin
        Alias := ChangeFileExt(D.TableName, '.mdx');
        fpSymlink(PChar(ChangeFileExt(D.TableName, '.MDX')), PChar(Alias));
      end;
      D.ReadOnly := True;
      D.Open;
      if ParamStr(2) = '--dump' then
        Dump(D)
      else if ParamStr(2) = '--ndx' then
      begin
        D.OpenIndexFile(ParamStr(3));
        D.IndexName := ExtractFileName(ParamStr(3));
        WriteLn('NDX');
        Walk(D);
      end
      else
      begin
        Names := TStringList.Create;
        D.GetIndexNames(Names);
        Write('TAGS');
        for I := 0 to Names.Count - 1 do
          Write(' ', Names[I]);
        WriteLn;
        Names.Free;
        for I := 2 to ParamCount do
        begin
          D.IndexName := ParamStr(I);
          WriteLn('TAG ', ParamStr(I));
          Walk(D);
        end;
      end;
      D.Close;
    except
      on E: Exception do
      begin
        WriteLn(StdErr, 'tdbfwalk: ', E.Message);
        Halt(1);
      end;
    end;
  finally
    D.Free;
    if Alias <> '' then
      DeleteFile(Alias);
  end;
end.
