; Quorvane's Windows installer: per user, no elevation, into the user's local
; programs folder. Built by build-installer.sh, which passes:
;   PAYLOAD_DIR  folder of Windows binaries, quorvane.exe at its top
;   FILE_LISTS   folder with the generated install and uninstall file lists
;   OUTFILE, VERSION, ICON
;
; Switches (also those of the client's update hand-off):
;   /S       silent: no window at all
;   /P       passive: progress only, no questions
;   /R       start the program when done
;   /UPDATE  update the existing installation in place: wait for the running
;            program to end, keep user data, make no new shortcuts
;   /ARGS    everything after it is handed to the restarted program as it is
;   /D=path  install folder (NSIS's own switch; it must come last, so it
;            serves fresh installs, not the hand-off)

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
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define EXE "quorvane.exe"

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

; The running program holds its executable open; until it has ended the
; file cannot be opened for writing. Wait up to a minute.
Function WaitForRunningProgram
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
FunctionEnd

Section "${PRODUCT}"
  ${If} $Update == 1
    Call WaitForRunningProgram
  ${EndIf}
  SetOverwrite on
  !include "${FILE_LISTS}/install.nsh"
  SetOutPath "$INSTDIR"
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
    Exec '"$INSTDIR\${EXE}" $HandedOn'
  ${EndIf}
SectionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Function un.SkipWhenSilent
  ${If} ${Silent}
    Abort
  ${EndIf}
FunctionEnd

; Removes what the installer put there and nothing else: the user's data
; lives elsewhere, and a folder the user filled stays.
Section "Uninstall"
  !include "${FILE_LISTS}/uninstall.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
