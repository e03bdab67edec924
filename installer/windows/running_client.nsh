; Closing the installed client before its files are replaced or removed.
;   !insertmacro CLOSE_RUNNING_CLIENT ""     defines Function CloseRunningClient
;   !insertmacro CLOSE_RUNNING_CLIENT "un."  defines Function un.CloseRunningClient
; Needs LogicLib.nsh and these defines: IDENTIFIER (the application
; identifier), EXE (the program's file name). Works on $INSTDIR.
;
; The client listens on the auto-reset event "Local\<identifier>-quit" of the
; user's session and ends as if "Выход" had been chosen. A running program
; holds its executable open, so the file cannot be opened for writing until
; it has ended: wait for that, up to a minute.

!macro CLOSE_RUNNING_CLIENT UN
Function ${UN}CloseRunningClient
  Push $0
  Push $1
  ; EVENT_MODIFY_STATE: enough to set it, nothing more. No event: no client
  ; of this user's session is running.
  System::Call 'kernel32::OpenEventW(i 0x0002, i 0, w "Local\${IDENTIFIER}-quit") p.r0'
  ${If} $0 != 0
    DetailPrint "Asking ${PRODUCT} to close"
    System::Call 'kernel32::SetEvent(p r0)'
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  StrCpy $1 0
  ${DoWhile} ${FileExists} "$INSTDIR\${EXE}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${EXE}" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 > 240
      ${Break}
    ${EndIf}
    DetailPrint "Waiting for ${PRODUCT} to close"
    Sleep 250
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
