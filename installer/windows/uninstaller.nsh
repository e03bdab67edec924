; The uninstaller that both the full and the delta installer write: however
; an installation got its last version, it is removed the same way. Needs
; LogicLib.nsh, the "un." functions of running_client.nsh and
; installed_files.nsh, KEPT_ENTRY of rollback.nsh, and these defines:
; PRODUCT, EXE, UNINSTALL_KEY, and COMPILED_UNINSTALL_LIST, the writing
; installer's own list of what it installs, for an installation made before
; installations kept their list.

Function un.onInit
  SetShellVarContext current
FunctionEnd

Function un.SkipWhenSilent
  ${If} ${Silent}
    Abort
  ${EndIf}
FunctionEnd

; Removes what the installed version put there and nothing else: the user's
; data lives elsewhere, and a folder the user filled stays.
Section "Uninstall"
  Call un.CloseRunningClient
  Pop $0
  ${If} $0 == 1
    ${If} ${FileExists} "$INSTDIR\${INSTALLED_FILES}"
      Call un.RemoveInstalledFiles
    ${Else}
      !include "${COMPILED_UNINSTALL_LIST}"
    ${EndIf}
  ${EndIf}
  ; A program that would not close keeps all its files (a running program
  ; whose other files went would fail in its user's hands), and the entry
  ; stays, so the user can uninstall again once it has ended.
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    SetErrorLevel 2
    IfSilent +2
      MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} ещё работает, и его файлы не удалось удалить. Закройте ${PRODUCT} и повторите удаление."
    Abort
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; A version kept by an update whose installer was stopped before it
  ; could decide (see rollback.nsh) goes with the installation.
  ${If} ${FileExists} "$INSTDIR-previous\${KEPT_ENTRY}"
    RMDir /r "$INSTDIR-previous"
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
