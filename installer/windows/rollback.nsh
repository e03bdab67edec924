; Keeping the installed version until the one that replaces it has started.
; Shared by the full and the delta installer; needs LogicLib.nsh,
; FileFunc.nsh, the "" functions of installed_files.nsh, the variable
; $HandedOn, these defines: PRODUCT, IDENTIFIER, EXE, UNINSTALL_KEY, VERSION,
; and a Function RemoveThisVersion that takes out what this installer put
; into $INSTDIR (files, the list of installed files, the uninstaller).
;
; Under /UPDATE /R the installer first moves the installed version aside
; into the folder "<install folder>-previous" (a rename on the same volume:
; nothing is copied): the files it replaces or removes, its list of
; installed files, its uninstaller, and the values of its uninstall entry
; (in uninstall-entry.ini there). At most one version is kept there.
; If anything cannot be moved (a file in use, a full disk), what moved goes
; back and the installer ends with status 6, having changed nothing.
;
; Then it starts the new version and waits for its healthy mark: the file
; healthy-version.txt in the client's update folder of the user's data
; folder, naming the version, which the client writes once its main window
; has shown its first page. With the mark, the kept version goes. If the
; new process ends first, or the mark does not come within
; HEALTHY_WAIT_SECONDS (120 unless the build says otherwise; the tests'
; builds wait less), the installer ends the process if it still runs, puts
; the kept version back exactly, starts it with the same handed-on
; arguments, writes rollback.json beside the mark (from, to, why) and ends
; with status 7.

!ifndef HEALTHY_WAIT_SECONDS
  !define HEALTHY_WAIT_SECONDS 120
!endif
; Watched every quarter of a second.
!define /math HEALTHY_WAIT_POLLS ${HEALTHY_WAIT_SECONDS} * 4
!define KEPT_ENTRY "uninstall-entry.ini"
!define HEALTHY_MARK "healthy-version.txt"
!define ROLLBACK_RECORD "rollback.json"
!define KEEP_FAILED_STATUS 6
!define ROLLED_BACK_STATUS 7

Var KeptFolder
Var StateFolder
; 1 once the installed version is aside and a rollback is possible.
Var Kept
Var KeepFailed
Var RollbackWhy
Var RollbackField
Var RollbackValue

Function SetRollbackFolders
  StrCpy $KeptFolder "$INSTDIR-previous"
  StrCpy $StateFolder "$APPDATA\${IDENTIFIER}\updates"
FunctionEnd

; Pushes each entry of the list file named by $R9 that stays inside
; $INSTDIR and calls the function whose address is in $R8, which pops it.
Function ForEachListed
  Push $R5
  Push $R6
  Push $R7
  ClearErrors
  FileOpen $R5 $R9 r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileReadUTF16LE $R5 $R6
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ${Do}
        StrCpy $R7 $R6 1 -1
        ${If} $R7 == "$\n"
        ${OrIf} $R7 == "$\r"
          StrCpy $R6 $R6 -1
        ${Else}
          ${Break}
        ${EndIf}
      ${Loop}
      Push $R6
      Call IsPathInsideInstallFolder
      Pop $R7
      ${If} $R7 == 1
        Push $R6
        Call $R8
      ${EndIf}
    ${Loop}
    FileClose $R5
  ${EndIf}
  Pop $R7
  Pop $R6
  Pop $R5
FunctionEnd

; Creates the folder that holds the path on the stack.
Function CreateParentFolder
  Exch $R0
  Push $R1
  ${GetParent} $R0 $R1
  CreateDirectory $R1
  Pop $R1
  Pop $R0
FunctionEnd

; Moves one entry (on the stack) of the installed version aside: a file
; into the kept folder, a folder (trailing "\") is removed once empty. After
; one failure nothing more moves.
Function MoveAside
  Exch $R0
  Push $R1
  StrCpy $R1 $R0 1 -1
  ${If} $KeepFailed == 1
    ; Nothing more.
  ${ElseIf} $R1 == "\"
    RMDir "$INSTDIR\$R0"
  ${ElseIf} ${FileExists} "$INSTDIR\$R0"
    Push "$KeptFolder\files\$R0"
    Call CreateParentFolder
    ClearErrors
    Rename "$INSTDIR\$R0" "$KeptFolder\files\$R0"
    ${If} ${Errors}
      DetailPrint "Cannot move $INSTDIR\$R0 aside"
      StrCpy $KeepFailed 1
    ${EndIf}
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd

!macro MOVE_ASIDE PATH
  Push "${PATH}"
  Call MoveAside
!macroend

; Brings one entry (on the stack) of the kept version's list back: its
; folder, or its file when it was moved aside.
Function BringBack
  Exch $R0
  Push $R1
  StrCpy $R1 $R0 1 -1
  ${If} $R1 == "\"
    CreateDirectory "$INSTDIR\$R0"
  ${ElseIf} ${FileExists} "$KeptFolder\files\$R0"
    Push "$INSTDIR\$R0"
    Call CreateParentFolder
    Delete "$INSTDIR\$R0"
    Rename "$KeptFolder\files\$R0" "$INSTDIR\$R0"
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd

!macro KEEP_ENTRY_STRING NAME
  ClearErrors
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "${NAME}"
  ${IfNot} ${Errors}
    ; In brackets: reading an INI value back drops enclosing quotes and
    ; blanks, and the uninstall strings begin with a quote.
    WriteINIStr "$KeptFolder\${KEPT_ENTRY}" "string" "${NAME}" "[$R0]"
    ${If} ${Errors}
      StrCpy $KeepFailed 1
    ${EndIf}
  ${EndIf}
!macroend

!macro KEEP_ENTRY_DWORD NAME
  ClearErrors
  ReadRegDWORD $R0 HKCU "${UNINSTALL_KEY}" "${NAME}"
  ${IfNot} ${Errors}
    WriteINIStr "$KeptFolder\${KEPT_ENTRY}" "dword" "${NAME}" "$R0"
    ${If} ${Errors}
      StrCpy $KeepFailed 1
    ${EndIf}
  ${EndIf}
!macroend

!macro RESTORE_ENTRY_STRING NAME
  ClearErrors
  ReadINIStr $R0 "$KeptFolder\${KEPT_ENTRY}" "string" "${NAME}"
  ${IfNot} ${Errors}
    StrCpy $R0 $R0 "" 1
    StrCpy $R0 $R0 -1
    WriteRegStr HKCU "${UNINSTALL_KEY}" "${NAME}" "$R0"
  ${EndIf}
!macroend

!macro RESTORE_ENTRY_DWORD NAME
  ClearErrors
  ReadINIStr $R0 "$KeptFolder\${KEPT_ENTRY}" "dword" "${NAME}"
  ${IfNot} ${Errors}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "${NAME}" "$R0"
  ${EndIf}
!macroend

; The values the installers write, in the order they write them.
Function KeepUninstallEntry
  Push $R0
  !insertmacro KEEP_ENTRY_STRING "DisplayName"
  !insertmacro KEEP_ENTRY_STRING "DisplayVersion"
  !insertmacro KEEP_ENTRY_STRING "Publisher"
  !insertmacro KEEP_ENTRY_STRING "DisplayIcon"
  !insertmacro KEEP_ENTRY_STRING "InstallLocation"
  !insertmacro KEEP_ENTRY_STRING "UninstallString"
  !insertmacro KEEP_ENTRY_STRING "QuietUninstallString"
  !insertmacro KEEP_ENTRY_DWORD "NoModify"
  !insertmacro KEEP_ENTRY_DWORD "NoRepair"
  Pop $R0
FunctionEnd

Function RestoreUninstallEntry
  Push $R0
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  !insertmacro RESTORE_ENTRY_STRING "DisplayName"
  !insertmacro RESTORE_ENTRY_STRING "DisplayVersion"
  !insertmacro RESTORE_ENTRY_STRING "Publisher"
  !insertmacro RESTORE_ENTRY_STRING "DisplayIcon"
  !insertmacro RESTORE_ENTRY_STRING "InstallLocation"
  !insertmacro RESTORE_ENTRY_STRING "UninstallString"
  !insertmacro RESTORE_ENTRY_STRING "QuietUninstallString"
  !insertmacro RESTORE_ENTRY_DWORD "NoModify"
  !insertmacro RESTORE_ENTRY_DWORD "NoRepair"
  Pop $R0
FunctionEnd

; Removes a kept version, only when the folder is plainly ours.
Function RemoveKeptVersion
  ${If} ${FileExists} "$KeptFolder\${KEPT_ENTRY}"
    RMDir /r "$KeptFolder"
  ${EndIf}
FunctionEnd

; Prepares the kept folder. Leaves $Kept at 0 when there is nothing to
; keep or the folder's name is taken by something not ours: the update then
; goes on as one without a way back. Quits with status 6 when an older kept
; version cannot be removed or the folder cannot be made.
Function BeginKeeping
  Call SetRollbackFolders
  StrCpy $Kept 0
  StrCpy $KeepFailed 0
  ${IfNot} ${FileExists} "$INSTDIR\${INSTALLED_FILES}"
    Return
  ${EndIf}
  Call RemoveKeptVersion
  ${If} ${FileExists} "$KeptFolder\*.*"
  ${AndIfNot} ${FileExists} "$KeptFolder\${KEPT_ENTRY}"
    DetailPrint "$KeptFolder is not ours: the installed version is not kept"
    Return
  ${EndIf}
  ClearErrors
  CreateDirectory "$KeptFolder\files"
  ${If} ${Errors}
  ${OrIf} ${FileExists} "$KeptFolder\${KEPT_ENTRY}"
    StrCpy $KeepFailed 1
  ${Else}
    Call KeepUninstallEntry
  ${EndIf}
  ${If} $KeepFailed == 1
    Call RemoveKeptVersion
    DetailPrint "Cannot keep the installed version in $KeptFolder: nothing was changed"
    SetErrorLevel ${KEEP_FAILED_STATUS}
    Quit
  ${EndIf}
  StrCpy $Kept 1
FunctionEnd

; Brings every file of the kept version back, with its list and its
; uninstaller; the kept folder goes.
Function BringKeptVersionBack
  Push $R8
  Push $R9
  ${If} ${FileExists} "$KeptFolder\${INSTALLED_FILES}"
    Delete "$INSTDIR\${INSTALLED_FILES}"
    Rename "$KeptFolder\${INSTALLED_FILES}" "$INSTDIR\${INSTALLED_FILES}"
  ${EndIf}
  ${If} ${FileExists} "$KeptFolder\uninstall.exe"
    Delete "$INSTDIR\uninstall.exe"
    Rename "$KeptFolder\uninstall.exe" "$INSTDIR\uninstall.exe"
  ${EndIf}
  StrCpy $R9 "$INSTDIR\${INSTALLED_FILES}"
  GetFunctionAddress $R8 BringBack
  Call ForEachListed
  Pop $R9
  Pop $R8
FunctionEnd

; After the files were moved aside: the list and the uninstaller follow.
; When anything could not move, everything goes back and the installer
; quits with status 6.
Function FinishKeeping
  ${If} $KeepFailed != 1
    ClearErrors
    Rename "$INSTDIR\${INSTALLED_FILES}" "$KeptFolder\${INSTALLED_FILES}"
    ${If} ${Errors}
      StrCpy $KeepFailed 1
    ${EndIf}
  ${EndIf}
  ${If} $KeepFailed != 1
  ${AndIf} ${FileExists} "$INSTDIR\uninstall.exe"
    ClearErrors
    Rename "$INSTDIR\uninstall.exe" "$KeptFolder\uninstall.exe"
    ${If} ${Errors}
      StrCpy $KeepFailed 1
    ${EndIf}
  ${EndIf}
  ${If} $KeepFailed == 1
    Call BringKeptVersionBack
    Call RemoveKeptVersion
    StrCpy $Kept 0
    DetailPrint "Cannot move the installed version aside: nothing was changed"
    SetErrorLevel ${KEEP_FAILED_STATUS}
    Quit
  ${EndIf}
FunctionEnd

; Pushes 1 when the healthy mark names this version, else 0.
Function IsMarkedHealthy
  Push $R0
  Push $R1
  Push $R2
  StrCpy $R2 0
  ClearErrors
  FileOpen $R0 "$StateFolder\${HEALTHY_MARK}" r
  ${IfNot} ${Errors}
    FileRead $R0 $R1
    FileClose $R0
    ${Do}
      StrCpy $R0 $R1 1 -1
      ${If} $R0 == "$\n"
      ${OrIf} $R0 == "$\r"
        StrCpy $R1 $R1 -1
      ${Else}
        ${Break}
      ${EndIf}
    ${Loop}
    ${If} $R1 == "${VERSION}"
      StrCpy $R2 1
    ${EndIf}
  ${EndIf}
  StrCpy $R0 $R2
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; Writes rollback.json whole: written beside it, then renamed over it.
Function WriteRollbackRecord
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  ReadINIStr $R1 "$KeptFolder\${KEPT_ENTRY}" "string" "DisplayVersion"
  StrCpy $R1 $R1 "" 1
  StrCpy $R1 $R1 -1
  CreateDirectory "$StateFolder"
  StrCpy $R2 "$StateFolder\${ROLLBACK_RECORD}.partial"
  StrCpy $R3 "$StateFolder\${ROLLBACK_RECORD}"
  ClearErrors
  FileOpen $R0 $R2 w
  ${IfNot} ${Errors}
    FileWrite $R0 '{"from":"${VERSION}","to":"$R1","reason":"$RollbackWhy","$RollbackField":$RollbackValue}$\r$\n'
    FileClose $R0
    ; MOVEFILE_REPLACE_EXISTING
    System::Call 'kernel32::MoveFileExW(w R2, w R3, i 1) i .R0'
  ${EndIf}
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; The new version did not start: its files go, the kept version comes back
; as it was and starts, and the record says why.
Function RollBack
  DetailPrint "${PRODUCT} ${VERSION} did not start ($RollbackWhy): putting the previous version back"
  Call RemoveThisVersion
  Call BringKeptVersionBack
  Call RestoreUninstallEntry
  Call WriteRollbackRecord
  Call RemoveKeptVersion
  Exec '"$INSTDIR\${EXE}" $HandedOn'
  SetErrorLevel ${ROLLED_BACK_STATUS}
FunctionEnd

; Starts the new version as /R does and watches it; see the top of this file.
Function StartAndWatch
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R6
  Push $R7
  ; The user sees the program, not an installer waiting for it.
  HideWindow
  Delete "$StateFolder\${HEALTHY_MARK}"
  StrCpy $RollbackWhy ""
  ; STARTUPINFOW and PROCESS_INFORMATION of a 64-bit process, zeroed.
  System::Alloc 104
  Pop $R0
  System::Call '*$R0(i 104)'
  System::Alloc 24
  Pop $R1
  StrCpy $R2 '"$INSTDIR\${EXE}" $HandedOn'
  StrCpy $R3 $INSTDIR
  System::Call 'kernel32::CreateProcessW(p 0, w R2, p 0, p 0, i 0, i 0, p 0, w R3, p R0, p R1) i .R7 ?e'
  Pop $R6
  ${If} $R7 == 0
    StrCpy $RollbackWhy "start"
    StrCpy $RollbackField "error"
    StrCpy $RollbackValue $R6
  ${Else}
    System::Call '*$R1(p .R4, p .R6)'
    System::Call 'kernel32::CloseHandle(p R6)'
    StrCpy $R6 0
    ${Do}
      Call IsMarkedHealthy
      Pop $R7
      ${If} $R7 == 1
        ${Break}
      ${EndIf}
      System::Call 'kernel32::WaitForSingleObject(p R4, i 250) i .R7'
      ${If} $R7 == 0
        ; Ended: it may have marked itself just before.
        Call IsMarkedHealthy
        Pop $R7
        ${If} $R7 != 1
          System::Call 'kernel32::GetExitCodeProcess(p R4, *i .R7)'
          IntFmt $R7 "%u" $R7
          StrCpy $RollbackWhy "exit"
          StrCpy $RollbackField "exit_status"
          StrCpy $RollbackValue $R7
        ${EndIf}
        ${Break}
      ${EndIf}
      IntOp $R6 $R6 + 1
      ${If} $R6 >= ${HEALTHY_WAIT_POLLS}
        System::Call 'kernel32::TerminateProcess(p R4, i 1)'
        System::Call 'kernel32::WaitForSingleObject(p R4, i 10000)'
        StrCpy $RollbackWhy "time-out"
        StrCpy $RollbackField "seconds"
        StrCpy $RollbackValue ${HEALTHY_WAIT_SECONDS}
        ${Break}
      ${EndIf}
    ${Loop}
    System::Call 'kernel32::CloseHandle(p R4)'
  ${EndIf}
  System::Free $R0
  System::Free $R1
  ${If} $RollbackWhy == ""
    DetailPrint "${PRODUCT} ${VERSION} has started: the previous version goes"
    Call RemoveKeptVersion
  ${Else}
    Call RollBack
  ${EndIf}
  Pop $R7
  Pop $R6
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
