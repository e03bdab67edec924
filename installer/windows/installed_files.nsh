; The list of what an installation put into its folder, kept there as
; ${INSTALLED_FILES} (UTF-16LE, one path a line relative to $INSTDIR, CR LF;
; files first, then folders, deepest first, each with a trailing "\").
;   !insertmacro REMOVE_INSTALLED_FILES ""     defines Function RemoveInstalledFiles
;   !insertmacro REMOVE_INSTALLED_FILES "un."  defines Function un.RemoveInstalledFiles
; The function removes what the list in $INSTDIR names, folders only when
; empty, and then the list itself; without a list it does nothing. Lines that
; could leave $INSTDIR (a drive, a root, "..", a "/") are skipped: the list is
; a file, and the uninstaller must not delete anything outside the folder
; whatever it says. Needs LogicLib.nsh.

!define INSTALLED_FILES "installed-files.txt"

!macro REMOVE_INSTALLED_FILES UN
Function ${UN}RemoveInstalledFiles
  Push $0
  Push $1
  Push $2
  ClearErrors
  FileOpen $0 "$INSTDIR\${INSTALLED_FILES}" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileReadUTF16LE $0 $1
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ; Drop the line end.
      ${Do}
        StrCpy $2 $1 1 -1
        ${If} $2 == "$\n"
        ${OrIf} $2 == "$\r"
          StrCpy $1 $1 -1
        ${Else}
          ${Break}
        ${EndIf}
      ${Loop}
      Push $1
      Call ${UN}IsPathInsideInstallFolder
      Pop $2
      ${If} $2 != 1
        ${Continue}
      ${EndIf}
      StrCpy $2 $1 1 -1
      ${If} $2 == "\"
        RMDir "$INSTDIR\$1"
      ${Else}
        Delete "$INSTDIR\$1"
      ${EndIf}
    ${Loop}
    FileClose $0
    Delete "$INSTDIR\${INSTALLED_FILES}"
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; 1 when the relative path on the stack stays inside $INSTDIR, else 0.
Function ${UN}IsPathInsideInstallFolder
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $3 1
  StrCpy $1 $0 1
  ${If} $0 == ""
  ${OrIf} $1 == "\"
    StrCpy $3 0
  ${EndIf}
  ; Every character that could name another place: a drive or stream
  ; colon, a forward slash, and a ".." component.
  StrCpy $1 0
  ${Do}
    StrCpy $2 $0 1 $1
    ${If} $2 == ""
      ${Break}
    ${EndIf}
    ${If} $2 == ":"
    ${OrIf} $2 == "/"
      StrCpy $3 0
    ${EndIf}
    ${If} $2 == "."
      ; ".." as a whole component: at the start or after "\", and followed
      ; by "\" or the end.
      IntOp $2 $1 - 1
      StrCpy $2 $0 1 $2
      ${If} $1 == 0
      ${OrIf} $2 == "\"
        IntOp $2 $1 + 1
        StrCpy $2 $0 1 $2
        ${If} $2 == "."
          IntOp $2 $1 + 2
          StrCpy $2 $0 1 $2
          ${If} $2 == ""
          ${OrIf} $2 == "\"
            StrCpy $3 0
          ${EndIf}
        ${EndIf}
      ${EndIf}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
  StrCpy $0 $3
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
