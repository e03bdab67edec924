; Quorvane's delta update installer: it turns exactly one installed version
; into the next, carrying only the files that changed. Built by
; `quorvane-release delta`, which passes:
;   LISTS         folder with the generated lists (check, apply, aside,
;                 retract, uninstall, installed-files.txt)
;   OUTFILE, VERSION, FROM_VERSION, ICON
; and may pass HEALTHY_WAIT_SECONDS (see rollback.nsh).
;
; It runs only as an update (/UPDATE) and only over FROM_VERSION whose kept
; files all have the expected SHA-256; otherwise it changes nothing and
; exits with a non-zero status, so the client's next start sees the old
; version and takes the full package. Its other switches are the full
; installer's: /S, /P, /R and /ARGS.
;
; Exit statuses: 0 applied; 2 not started with /UPDATE; 3 another version is
; installed (or none); 4 an installed file differs from what it must be;
; 5 the running program did not end when asked to (within a minute);
; 6 the files it replaces could not be moved aside (nothing changed);
; 7 the new version did not start and the previous one was put back.
; With /R, the files it replaces or removes are kept aside until the new
; version has shown its first page (see rollback.nsh); the files it keeps
; are the same in both versions and stay where they are.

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
VIAddVersionKey "FileDescription" "${PRODUCT} ${FROM_VERSION} to ${VERSION} Update"
VIAddVersionKey "LegalCopyright" "${PRODUCT}"

Var Restart
Var Update
Var HandedOn

!include "${__FILEDIR__}\rollback.nsh"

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
  ${If} $Update != 1
    SetErrorLevel 2
    Quit
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != "${FROM_VERSION}"
  ${OrIfNot} ${FileExists} "$INSTDIR\${EXE}"
    SetErrorLevel 3
    Quit
  ${EndIf}
FunctionEnd

; The SHA-256 of the file named by $R0, in $R1, as eight 32-bit words in
; memory order, each as eight hex digits (the form the lists hold); empty
; when the file cannot be read. Through the system's own CryptoAPI.
Function FileDigest
  StrCpy $R1 ""
  System::Call 'advapi32::CryptAcquireContextW(*p .r1, p 0, p 0, i 24, i 0xF0000000) i .r0'
  ${If} $0 == 0
    Return
  ${EndIf}
  System::Call 'advapi32::CryptCreateHash(p r1, i 0x800C, p 0, i 0, *p .r2) i .r0'
  ${If} $0 != 0
    ClearErrors
    FileOpen $3 "$R0" r
    ${IfNot} ${Errors}
      System::Alloc 1048576
      Pop $4
      StrCpy $6 1
      ${Do}
        System::Call 'kernel32::ReadFile(p r3, p r4, i 1048576, *i .r5, p 0) i .r0'
        ${If} $0 == 0
          StrCpy $6 0
          ${Break}
        ${EndIf}
        ${If} $5 == 0
          ${Break}
        ${EndIf}
        System::Call 'advapi32::CryptHashData(p r2, p r4, i r5, i 0) i .r0'
        ${If} $0 == 0
          StrCpy $6 0
          ${Break}
        ${EndIf}
      ${Loop}
      FileClose $3
      ${If} $6 == 1
        System::Call 'advapi32::CryptGetHashParam(p r2, i 2, p r4, *i 32, i 0) i .r0'
        ${If} $0 != 0
          System::Call '*$4(i .r5, i .r6, i .r7, i .r8, i .r9, i .R2, i .R3, i .R4)'
          IntFmt $5 "%08x" $5
          IntFmt $6 "%08x" $6
          IntFmt $7 "%08x" $7
          IntFmt $8 "%08x" $8
          IntFmt $9 "%08x" $9
          IntFmt $R2 "%08x" $R2
          IntFmt $R3 "%08x" $R3
          IntFmt $R4 "%08x" $R4
          StrCpy $R1 "$5$6$7$8$9$R2$R3$R4"
        ${EndIf}
      ${EndIf}
      System::Free $4
    ${EndIf}
    System::Call 'advapi32::CryptDestroyHash(p r2)'
  ${EndIf}
  System::Call 'advapi32::CryptReleaseContext(p r1, i 0)'
FunctionEnd

; A file this update keeps must be exactly the base version's, or the
; result would not be the new version: then nothing is touched.
!macro EXPECT_FILE PATH DIGEST
  StrCpy $R0 "$INSTDIR\${PATH}"
  Call FileDigest
  ${If} $R1 != "${DIGEST}"
    DetailPrint "${PATH} is not the file of ${PRODUCT} ${FROM_VERSION}"
    SetErrorLevel 4
    Quit
  ${EndIf}
!macroend

Section "${PRODUCT}"
  ; A client that is still running keeps its installation as it is.
  Call CloseRunningClient
  Pop $0
  ${If} $0 != 1
    SetErrorLevel 5
    Quit
  ${EndIf}
  !include "${LISTS}/check.nsh"
  StrCpy $Kept 0
  ${If} $Restart == 1
    Call BeginKeeping
    ${If} $Kept == 1
      !include "${LISTS}/aside.nsh"
      Call FinishKeeping
    ${EndIf}
  ${EndIf}

  SetOverwrite on
  !include "${LISTS}/apply.nsh"
  SetOutPath "$INSTDIR"
  File "/oname=${INSTALLED_FILES}" "${LISTS}/installed-files.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"

  ${If} $Restart == 1
    ${If} $Kept == 1
      Call StartAndWatch
    ${Else}
      Exec '"$INSTDIR\${EXE}" $HandedOn'
    ${EndIf}
  ${EndIf}
SectionEnd

; What this delta brought goes; the files it kept belong to both versions.
Function RemoveThisVersion
  !include "${LISTS}/retract.nsh"
  Delete "$INSTDIR\${INSTALLED_FILES}"
  Delete "$INSTDIR\uninstall.exe"
FunctionEnd

!define COMPILED_UNINSTALL_LIST "${LISTS}/uninstall.nsh"
!include "${__FILEDIR__}\uninstaller.nsh"
