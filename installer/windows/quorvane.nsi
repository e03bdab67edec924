; Quorvane's Windows installer: per user, no elevation, into the user's local
; programs folder. Built by build-installer.sh, which passes:
;   PAYLOAD_DIR  folder of Windows binaries, quorvane.exe at its top
;   FILE_LISTS   folder with the generated install and uninstall file lists
;                and the list of installed files kept in the install folder
;   OUTFILE, VERSION, ICON
; and may pass CLIENT_WAIT_SECONDS (see running_client.nsh) and
; HEALTHY_WAIT_SECONDS (see rollback.nsh).
;
; Switches (also those of the client's update hand-off):
;   /S       silent: no window at all
;   /P       passive: progress only, no questions
;   /R       start the program when done
;   /UPDATE  update the existing installation in place: keep user data, make
;            no new shortcuts
;   /ARGS    everything after it is handed to the restarted program as it is
;   /D=path  install folder (NSIS's own switch; it must come last, so it
;            serves fresh installs, not the hand-off)
;
; In every mode, the installer and the uninstaller first ask a running client
; to close and wait for it (up to a minute). A client that is still running
; then keeps its installation as it is: the installer changes nothing and
; exits with status 5, the uninstaller removes nothing and exits with
; status 2. Each installation keeps the list
; of the files it installed: an update removes what the previous version
; installed before it installs its own, and the uninstaller removes what the
; list names, so nothing a version dropped stays behind and nothing else goes.
;
; Under /UPDATE /R the installed version is kept aside until the new one has
; shown its first page, and put back if it does not (see rollback.nsh):
; status 6 when it cannot be moved aside (nothing changed), 7 when the new
; version did not start and the previous one was put back.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "StrFunc.nsh"
${StrStr}

!define PRODUCT "Quorvane"
!ifndef IDENTIFIER
  !define IDENTIFIER "ru.quorvane.desktop"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define EXE "quorvane.exe"

!include "${__FILEDIR__}\running_client.nsh"
!include "${__FILEDIR__}\installed_files.nsh"
!insertmacro CLOSE_RUNNING_CLIENT ""
!insertmacro CLOSE_RUNNING_CLIENT "un."
!insertmacro REMOVE_INSTALLED_FILES ""
!insertmacro REMOVE_INSTALLED_FILES "un."

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "LegalCopyright" "${PRODUCT}"

Var Passive
Var Restart
Var Update
Var HandedOn

!include "${__FILEDIR__}\rollback.nsh"

Page directory SkipUnlessInteractive
Page instfiles
UninstPage uninstConfirm un.SkipWhenSilent
UninstPage instfiles

Function .onInit
  SetShellVarContext current
  ${GetParameters} $0
  ; Only what comes before /ARGS holds switches; the rest belongs to the
  ; program and is passed on untouched.
  StrCpy $0 " $0"
  ${StrStr} $1 $0 " /ARGS"
  StrCpy $HandedOn ""
  ${If} $1 != ""
    StrLen $2 $1
    StrLen $3 $0
    IntOp $3 $3 - $2
    StrCpy $0 $0 $3
    StrCpy $HandedOn $1 "" 6
    StrCpy $4 $HandedOn 1
    ${If} $4 == " "
      StrCpy $HandedOn $HandedOn "" 1
    ${EndIf}
  ${EndIf}
  ${GetOptions} "$0 " " /P " $2
  ${IfNot} ${Errors}
    StrCpy $Passive 1
    SetAutoClose true
  ${EndIf}
  ${GetOptions} "$0 " " /R " $2
  ${IfNot} ${Errors}
    StrCpy $Restart 1
  ${EndIf}
  ${GetOptions} "$0 " " /UPDATE " $2
  ${IfNot} ${Errors}
    StrCpy $Update 1
  ${EndIf}
FunctionEnd

Function SkipUnlessInteractive
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

Section "${PRODUCT}"
  Call CloseRunningClient
  Pop $0
  ${If} $0 != 1
    ; Replacing files under a program that still runs would leave a mix of
    ; two versions; the user can run the installer again once it has ended.
    ; A passive run (the client's own hand-off) must not stop for a message:
    ; the program that would not end is still there for its user.
    DetailPrint "${PRODUCT} is still running: nothing was changed"
    ${If} $Passive != 1
    ${AndIfNot} ${Silent}
      MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} ещё работает, и установка ничего не изменила. Закройте ${PRODUCT} и повторите установку."
    ${EndIf}
    SetErrorLevel 5
    Quit
  ${EndIf}
  ${If} $Update == 1
  ${AndIf} $Restart == 1
    Call KeepInstalledVersion
  ${EndIf}
  ; What the previous version installed goes first, so that a file this
  ; version no longer brings does not stay behind. A kept version has
  ; already taken its files and its list along.
  Call RemoveInstalledFiles
  SetOverwrite on
  !include "${FILE_LISTS}/install.nsh"
  SetOutPath "$INSTDIR"
  File "/oname=${INSTALLED_FILES}" "${FILE_LISTS}/installed-files.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ${If} $Update != 1
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  ${EndIf}

  ${If} $Restart == 1
    ${If} $Kept == 1
      Call StartAndWatch
    ${Else}
      Exec '"$INSTDIR\${EXE}" $HandedOn'
    ${EndIf}
  ${EndIf}
SectionEnd

; Every file the installed version's list names goes aside.
Function KeepInstalledVersion
  Call BeginKeeping
  ${If} $Kept == 1
    StrCpy $R9 "$INSTDIR\${INSTALLED_FILES}"
    GetFunctionAddress $R8 MoveAside
    Call ForEachListed
    Call FinishKeeping
  ${EndIf}
FunctionEnd

; This version brought every file its list names.
Function RemoveThisVersion
  Call RemoveInstalledFiles
  Delete "$INSTDIR\uninstall.exe"
FunctionEnd

!define COMPILED_UNINSTALL_LIST "${FILE_LISTS}/uninstall.nsh"
!include "${__FILEDIR__}\uninstaller.nsh"
