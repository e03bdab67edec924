; Closing the installed client before its files are replaced or removed.
;   !insertmacro CLOSE_RUNNING_CLIENT ""     defines Function CloseRunningClient
;   !insertmacro CLOSE_RUNNING_CLIENT "un."  defines Function un.CloseRunningClient
; Needs LogicLib.nsh and these defines: IDENTIFIER (the application
; identifier), EXE (the program's file name). Works on $INSTDIR. Leaves 1 on
; the stack when no client holds the program's file any more, 0 when one
; still does after the wait.
;
; The client listens on the auto-reset event "Local\<identifier>-quit" of the
; user's session and ends as if "Выход" had been chosen. A running program
; holds its executable open, so the file cannot be opened for writing until
; it has ended: wait for that, up to CLIENT_WAIT_SECONDS, a minute unless the
; build says otherwise (the tests' builds wait less, so that a client that
; never ends costs them seconds).

!ifndef CLIENT_WAIT_SECONDS
  !define CLIENT_WAIT_SECONDS 60
!endif
; Polled every quarter of a second.
!define /math CLIENT_WAIT_POLLS ${CLIENT_WAIT_SECONDS} * 4

!macro CLOSE_RUNNING_CLIENT UN
Function ${UN}CloseRunningClient
  Push $0
  Push $1
  Push $2
  StrCpy $2 1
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
    ${If} $1 > ${CLIENT_WAIT_POLLS}
      StrCpy $2 0
      ${Break}
    ${EndIf}
    DetailPrint "Waiting for ${PRODUCT} to close"
    Sleep 250
  ${Loop}
  StrCpy $0 $2
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
