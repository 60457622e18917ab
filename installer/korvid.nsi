; The KORVID installer, made with NSIS 3 (makensis):
;   makensis /DPAYLOAD=<folder> [/DPROGRAM=korvid.exe] [/DVERSION=2.1.0] [/DFILE_VERSION=2.1.0.2]
;            [/DOUTFILE=<setup.exe>] installer/korvid.nsi
; PAYLOAD is the packed program folder (scripts/package-windows.ps1 makes dist\KORVID); PROGRAM is
; the program in it that the shortcut starts.
;
; Per user by default: into %LOCALAPPDATA%\Programs\KORVID, the user's Start menu and the user's
; list of installed programs (HKCU), without asking for administrator rights. /AllUsers installs
; for every user of the computer: into Program Files, the common Start menu and HKLM; it needs an
; administrator (school IT runs it as one). /S installs silently; /D=<folder> chooses the folder
; (a folder not named KORVID gets a KORVID folder inside it, so that uninstalling removes only
; KORVID's own). Installing over an earlier version upgrades it in place: same folder, one entry.
; The uninstaller (uninstall.exe in the folder; /S for silent) removes the files, the shortcut
; and the entry. The user's settings and the stored sign-in are not in the folder and stay.
; KORVID is a 64-bit program: a 64-bit installer (Unicode), which also sees the 64-bit registry.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef PAYLOAD
  !error "makensis /DPAYLOAD=<the program folder> installer/korvid.nsi"
!endif
!ifndef PROGRAM
  !define PROGRAM "korvid.exe"
!endif
!ifndef VERSION
  !define VERSION "2.1.0"
!endif
!ifndef FILE_VERSION
  !define FILE_VERSION "${VERSION}.0"
!endif
!ifndef OUTFILE
  !define OUTFILE "KORVID-${VERSION}-setup.exe"
!endif

!define PRODUCT "KORVID"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KORVID"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PRODUCT}"

!define MUI_ICON "..\host\korvid.ico"
!define MUI_UNICON "..\host\korvid.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var AllUsers

; /AllUsers on the command line: for every user (needs an administrator).
!macro CHOOSE_SCOPE un
Function ${un}chooseScope
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ${If} $AllUsers == 1
    UserInfo::GetAccountType
    Pop $R2
    ${If} $R2 != "Admin"
      MessageBox MB_OK|MB_ICONSTOP "Installing ${PRODUCT} for all users needs an administrator." /SD IDOK
      SetErrorLevel 740
      Quit
    ${EndIf}
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CHOOSE_SCOPE ""
!insertmacro CHOOSE_SCOPE "un."

Function .onInit
  ; Whether the folder is still the default (no /D=), read in the user's own context.
  SetShellVarContext current
  StrCpy $R8 0
  ${If} $INSTDIR == "$LOCALAPPDATA\Programs\${PRODUCT}"
    StrCpy $R8 1
  ${EndIf}
  Call chooseScope
  ${If} $AllUsers == 1
  ${AndIf} $R8 == 1
    StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
  ${EndIf}
  ; An earlier installation in this scope: upgrade it where it is.
  ReadRegStr $R3 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R3 != ""
    StrCpy $INSTDIR $R3
  ${EndIf}
FunctionEnd

; The folder always is KORVID's own, so that uninstalling can remove it whole.
Function ownFolder
  ${GetFileName} $INSTDIR $R4
  ${If} $R4 != "${PRODUCT}"
    StrCpy $INSTDIR "$INSTDIR\${PRODUCT}"
  ${EndIf}
FunctionEnd

Section "${PRODUCT}"
  Call ownFolder
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File /r "${PAYLOAD}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

  ${If} $AllUsers == 1
    StrCpy $R5 " /AllUsers"
  ${Else}
    StrCpy $R5 ""
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"$R5'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S$R5'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $R6 $R7 $R8
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $R6
SectionEnd

Function un.onInit
  Call un.chooseScope
FunctionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; The folder is KORVID's own (see ownFolder); never a folder of another name.
  ${GetFileName} $INSTDIR $R4
  ${If} $R4 == "${PRODUCT}"
    RMDir /r "$INSTDIR"
  ${Else}
    Delete "$INSTDIR\uninstall.exe"
  ${EndIf}
SectionEnd
