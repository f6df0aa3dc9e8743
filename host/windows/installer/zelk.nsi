; The per-user installer of zelk.exe, built by the Windows build with Debian's NSIS:
;   makensis -DZELK_EXE=... -DZELK_ICON=... -DZELK_VERSION=... -DZELK_OUT=... zelk.nsi
; Installs under %LOCALAPPDATA%\Programs\Zelk without administrator rights, with a Start menu
; entry and an uninstaller that also takes the launch-at-login entry away and, when the user
; asks for it, the saved sign-in and the data Zelk keeps on this computer.
;   setup.exe [/S] [/SERVICEURL=https://time.example.org]
; /SERVICEURL sets the organisation's service address for this user (HKCU\Software\OVK\Zelk,
; value ServiceUrl); a machine-wide policy (HKLM\Software\Policies\OVK\Zelk) wins over it.
; A running Zelk is asked to quit before its files are replaced or removed.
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
!define SETTINGS_KEY "Software\OVK\Zelk"
!define RUNTIME_KEY "SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_ADDRESS "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"
; The running copy's hand-over window (host/windows/single_instance.h).
!define HANDOVER_CLASS "${IDENTIFIER}-sic"
!define HANDOVER_WINDOW "${IDENTIFIER}-siw"
!define WM_CLOSE 0x0010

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

; Asks a running Zelk to quit, as its tray's Quit would, and waits up to 10 s for it to go.
!macro CloseRunningZelk un
Function ${un}CloseRunningZelk
  FindWindow $0 "${HANDOVER_CLASS}" "${HANDOVER_WINDOW}"
  ${If} $0 == 0
    Return
  ${EndIf}
  DetailPrint "Closing the running Zelk"
  SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
  StrCpy $1 0
  ${Do}
    Sleep 200
    FindWindow $0 "${HANDOVER_CLASS}" "${HANDOVER_WINDOW}"
    IntOp $1 $1 + 1
    ${IfThen} $0 == 0 ${|} ${ExitDo} ${|}
    ${IfThen} $1 >= 50 ${|} ${ExitDo} ${|}
  ${Loop}
  ; The window goes before the process has ended; give it a moment to let go of its files.
  Sleep 500
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "Zelk is still running. Choose Quit in its tray menu, then run this again." /SD IDOK
    Abort
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CloseRunningZelk ""
!insertmacro CloseRunningZelk "un."

; $0: the address after /SERVICEURL= on the command line, up to a blank or a quote; empty
; without one. (GetOptions would cut it at the first "/" of "https://".)
Function ServiceUrlOption
  ${GetParameters} $1
  StrCpy $0 ""
  StrLen $2 $1
  StrCpy $3 0
  ${DoWhile} $3 < $2
    StrCpy $4 $1 12 $3
    ${If} $4 == "/SERVICEURL="
      IntOp $3 $3 + 12
      StrCpy $1 $1 "" $3
      StrCpy $5 0
      ${Do}
        StrCpy $4 $1 1 $5
        ${IfThen} $4 == "" ${|} ${ExitDo} ${|}
        ${IfThen} $4 == " " ${|} ${ExitDo} ${|}
        ${IfThen} $4 == '"' ${|} ${ExitDo} ${|}
        IntOp $5 $5 + 1
      ${Loop}
      StrCpy $0 $1 $5
      ${ExitDo}
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
FunctionEnd

Section "Zelk"
  SetShellVarContext current
  Call CloseRunningZelk
  SetOutPath "$INSTDIR"
  File "/oname=zelk.exe" "${ZELK_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zelk.exe"

  ; The organisation's service address, when the one who deploys Zelk gives it; an upgrade
  ; without it keeps the one set before.
  Call ServiceUrlOption
  ${If} $0 != ""
    WriteRegStr HKCU "${SETTINGS_KEY}" "ServiceUrl" "$0"
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${ZELK_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "OVK"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zelk.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size the list of installed programs shows, in KB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ; The installer cannot fetch the web view's runtime; without it Zelk cannot show its window,
  ; so say what to install before finishing. Its entry lives in the 32-bit view, machine-wide
  ; or per user, and counts only when the engine library is really there.
  StrCpy $3 "missing"
  SetRegView 32
  ReadRegStr $2 HKLM "${RUNTIME_KEY}" "EBWebView"
  ${If} ${FileExists} "$2\EBWebView\x64\EmbeddedBrowserWebView.dll"
    StrCpy $3 "found"
  ${EndIf}
  ReadRegStr $2 HKCU "${RUNTIME_KEY}" "EBWebView"
  ${If} ${FileExists} "$2\EBWebView\x64\EmbeddedBrowserWebView.dll"
    StrCpy $3 "found"
  ${EndIf}
  SetRegView 64
  ${If} $3 == "missing"
    DetailPrint "The Microsoft Edge WebView2 Runtime is not installed"
    MessageBox MB_OK|MB_ICONEXCLAMATION "Zelk is installed, but it shows its window with the Microsoft Edge WebView2 Runtime, which is not on this computer.$\n$\nMicrosoft offers the $\"Evergreen$\" WebView2 Runtime, the edition that keeps itself up to date, at$\n${RUNTIME_ADDRESS}$\n(choose $\"Evergreen Bootstrapper$\"). Install it, then start Zelk." /SD IDOK
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.CloseRunningZelk
  ; Launch at login points at the program that is going away. The machine-wide value can only
  ; go when the uninstaller runs elevated; otherwise it stays, as Windows would refuse.
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT}"

  ; The saved sign-in and the local data (punches not yet sent, the web view's own files) only
  ; on request: a reinstall would otherwise ask for the sign-in again and lose what is unsent.
  ; A silent uninstall keeps them unless /REMOVESIGNIN is given.
  StrCpy $0 "keep"
  ClearErrors
  ${GetOptionsS} $CMDLINE "/REMOVESIGNIN" $1
  ${IfNot} ${Errors}
    StrCpy $0 "remove"
  ${Else}
    MessageBox MB_YESNO|MB_ICONQUESTION "Also remove your saved Zelk sign-in and everything Zelk keeps on this computer?$\n$\nPunches that have not reached the service yet would be lost." /SD IDNO IDNO keep_sign_in
    StrCpy $0 "remove"
    keep_sign_in:
  ${EndIf}
  ${If} $0 == "remove"
    System::Call 'advapi32::CredDeleteW(w "session.${IDENTIFIER}", i 1, i 0) i .r2'
    RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
    ; The web view's own processes end a moment after the program and may still hold files.
    ${If} ${FileExists} "$LOCALAPPDATA\${IDENTIFIER}\*.*"
      Sleep 2000
      RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
    ${EndIf}
  ${EndIf}

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\zelk.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\OVK"
SectionEnd
