; The per-user installer of zelk.exe, built by the Windows build with Debian's NSIS:
;   makensis -DZELK_EXE=... -DZELK_ICON=... -DZELK_VERSION=... -DZELK_OUT=... zelk.nsi
; Installs under %LOCALAPPDATA%\Programs\Zelk without administrator rights, with a Start menu
; entry and an uninstaller that also takes the launch-at-login entry away and, when the user
; asks for it, the saved sign-in.
; A 64-bit installer: Windows on x64 runs either, Wine here only 64-bit programs.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Zelk"
!define IDENTIFIER "com.ovk.zelk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${PRODUCT}"
OutFile "${ZELK_OUT}"
Icon "${ZELK_ICON}"
UninstallIcon "${ZELK_ICON}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
BrandingText "${PRODUCT} ${ZELK_VERSION}"

VIProductVersion "${ZELK_VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${ZELK_VERSION}"
VIAddVersionKey "ProductVersion" "${ZELK_VERSION}"
VIAddVersionKey "LegalCopyright" "OVK"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Zelk"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=zelk.exe" "${ZELK_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zelk.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${ZELK_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "OVK"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zelk.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; Launch at login points at the program that is going away. The machine-wide value can only
  ; go when the uninstaller runs elevated; otherwise it stays, as Windows would refuse.
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT}"

  ; The saved sign-in only on request: a reinstall would otherwise ask for it again. A silent
  ; uninstall keeps it unless /REMOVESIGNIN is given.
  StrCpy $0 "keep"
  ClearErrors
  ${GetOptionsS} $CMDLINE "/REMOVESIGNIN" $1
  ${IfNot} ${Errors}
    StrCpy $0 "remove"
  ${Else}
    MessageBox MB_YESNO|MB_ICONQUESTION "Also remove your saved Zelk sign-in from this computer?" /SD IDNO IDNO keep_sign_in
    StrCpy $0 "remove"
    keep_sign_in:
  ${EndIf}
  ${If} $0 == "remove"
    System::Call 'advapi32::CredDeleteW(w "session.${IDENTIFIER}", i 1, i 0) i .r2'
  ${EndIf}

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\zelk.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
