; SPDX-License-Identifier: GPL-3.0-or-later
; Ostrel's Windows installer, built by makensis in the 32-bit Windows build
; (CMakeLists.txt beside this file), which defines VERSION, EXE_X64, EXE_X86, README,
; LICENCE, PORTS_REG (an example of the slot settings), ICON, SIDE_BITMAP (the picture
; beside the welcome and finish pages), SIZES (a header of each file's size, KB_*) and
; OUTFILE.
;
; A 32-bit program, so that it starts on every Windows. It carries both programs and
; installs the one that matches the system: the 64-bit Ostrel under the 64-bit Program
; Files on 64-bit Windows, the 32-bit one under Program Files on 32-bit Windows. A
; Start-menu shortcut, and an uninstaller that Add/Remove Programs lists.
;
; The folder page asks for the space this architecture's files take, and the Apps entry
; records the space the installed files take: the same number, counted alike.
;
; Finish's "Run Ostrel" starts Ostrel as the user who logged on, with the token of the
; shell's process (Explorer), not with the installer's elevation: so it reads that
; user's slot settings. With no shell window (another shell, or Wine), or should that
; start fail, it starts Ostrel as the installer runs.
;
; While Ostrel runs it holds the mutex Global\Ostrel.Running. Neither the installer nor
; the uninstaller touches a file while it exists: they ask for Ostrel to be closed
; (Retry/Cancel), and a silent run (/S) ends with exit code 2 instead. The installer asks
; at its start, before the first page, and again before it installs. So a run either
; does all of its work or none of it. An installer or uninstaller holds the mutex
; Global\Ostrel.Setup from its start to its end: a second one started meanwhile asks for
; the first to finish (Retry/Cancel), or, silent, ends with exit code 3, having changed
; nothing.
;
; Browse on the folder page gives <folder>\Ostrel. A folder that holds an Ostrel.com, README.txt,
; LICENSE.txt, ostrel-ports.reg or Uninstall.exe but no Ostrel.exe belongs to another
; program: the installer refuses it (a silent run ends with exit code 4, having changed
; nothing), so that it overwrites no other program's files and its uninstaller never
; removes them. The uninstaller removes the files the installer puts there, by name, and
; the folder only if that leaves it empty.
;
; The Apps entry's QuietUninstallString runs the uninstaller in place (_?=), so that its
; exit status is the uninstall's: 0 once everything is removed, 2 or 3 when it changed
; nothing. Run so, the uninstaller cannot remove its own running file: Windows removes
; it, and then the folder, at the next restart. Run without _?=, an uninstaller hands
; over to a copy of itself in TEMP and returns at once, with status 0, whatever the copy
; then does.
Unicode true
Target x86-unicode
ManifestDPIAware true
SetDateSave off  ; no file times in the installer: the same sources give the same bytes

!include MUI2.nsh
!include x64.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include "${SIZES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrel"
!define PUBLISHER "The Ostrel developers"
!define RUNNING_MUTEX "Global\Ostrel.Running"
!define SETUP_MUTEX "Global\Ostrel.Setup"
!define ERROR_ACCESS_DENIED 5
!define ERROR_ALREADY_EXISTS 183

Name "Ostrel"
OutFile "${OUTFILE}"
; 64-bit Program Files on 64-bit Windows, Program Files on 32-bit Windows (where
; $PROGRAMFILES64 is $PROGRAMFILES); its last part is what Browse appends.
InstallDir "$PROGRAMFILES64\Ostrel"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
AllowSkipFiles off  ; a file that cannot be written stops the installation, never skipped
ShowInstDetails show
ShowUninstDetails show
BrandingText "Ostrel ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey "ProductName" "Ostrel"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Ostrel ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "© 2026 ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${SIDE_BITMAP}"
Var WelcomeText  ; the welcome page's text: a first installation's, or an update's
!define MUI_WELCOMEPAGE_TEXT "$WelcomeText"
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Ostrel is free software under the GNU General Public License, version 3 or later. You need not accept it to install or use Ostrel; it tells what you may do when you copy, change or pass Ostrel on."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Run Ostrel"
!define MUI_FINISHPAGE_RUN_FUNCTION RunOstrelAsTheUser

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE RefuseAnotherProgramsFolder
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

; Waits until no Ostrel runs: asks the user to close it, Retry or Cancel. Cancel, and a
; silent run, end the installer or uninstaller with exit code 2 before it changes anything.
; A mutex another user's Ostrel holds may deny us access: that too is a running Ostrel.
!macro WAIT_FOR_OSTREL_TO_END un
Function ${un}WaitForOstrelToEnd
    ${Do}
        System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0 ?e'
        Pop $1
        ${If} $0 P<> 0
            System::Call 'kernel32::CloseHandle(p r0)'
        ${ElseIf} $1 <> ${ERROR_ACCESS_DENIED}
            Return
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Ostrel is running. Close it, then press Retry." /SD IDCANCEL IDRETRY retry
        SetErrorLevel 2
        Quit
        retry:
    ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_OSTREL_TO_END ""
!insertmacro WAIT_FOR_OSTREL_TO_END "un."

; Holds Global\Ostrel.Setup until this program ends. While another installer or
; uninstaller holds it, asks the user to let that one finish, Retry or Cancel; Cancel, and
; a silent run, end this one with exit code 3 before it changes anything.
!macro HOLD_SETUP_MUTEX un
Function ${un}HoldSetupMutex
    ${Do}
        System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${SETUP_MUTEX}") p .r0 ?e'
        Pop $1
        ${If} $0 P<> 0
            ${If} $1 <> ${ERROR_ALREADY_EXISTS}
                Return  ; ours: the handle stays open until this program ends
            ${EndIf}
            System::Call 'kernel32::CloseHandle(p r0)'  ; the other's: let it go
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Another Ostrel installer or uninstaller is running. Let it finish, then press Retry." /SD IDCANCEL IDRETRY retry
        SetErrorLevel 3
        Quit
        retry:
    ${Loop}
FunctionEnd
!macroend
!insertmacro HOLD_SETUP_MUTEX ""
!insertmacro HOLD_SETUP_MUTEX "un."

; $0 = 1 when $INSTDIR belongs to another program: it holds a file by the name of one of
; Ostrel's, but no Ostrel.exe.
Function IsAnotherProgramsFolder
    StrCpy $0 0
    ${IfNot} ${FileExists} "$INSTDIR\Ostrel.exe"
        ${If} ${FileExists} "$INSTDIR\README.txt"
        ${OrIf} ${FileExists} "$INSTDIR\Ostrel.com"
        ${OrIf} ${FileExists} "$INSTDIR\LICENSE.txt"
        ${OrIf} ${FileExists} "$INSTDIR\ostrel-ports.reg"
        ${OrIf} ${FileExists} "$INSTDIR\Uninstall.exe"
            StrCpy $0 1
        ${EndIf}
    ${EndIf}
FunctionEnd

!define ANOTHER_PROGRAMS_FOLDER "$INSTDIR holds another program's files. Choose a folder of Ostrel's own, such as $INSTDIR\Ostrel."

Function RefuseAnotherProgramsFolder
    Call IsAnotherProgramsFolder
    ${If} $0 == 1
        MessageBox MB_OK|MB_ICONEXCLAMATION "${ANOTHER_PROGRAMS_FOLDER}"
        Abort  ; stays on the folder page
    ${EndIf}
FunctionEnd

; $R1 += the size of file $R0 in kilobytes, rounded up (nothing when there is no such file).
Function AddFileKB
    ClearErrors
    FileOpen $R2 $R0 r
    ${IfNot} ${Errors}
        FileSeek $R2 0 END $R3
        FileClose $R2
        IntOp $R3 $R3 + 1023
        IntOp $R3 $R3 / 1024
        IntOp $R1 $R1 + $R3
    ${EndIf}
FunctionEnd
!macro ADD_FILE_KB path
    StrCpy $R0 "${path}"
    Call AddFileKB
!macroend

; Starts the installed Ostrel with the token of the shell's process: the user who
; logged on, without the installer's elevation. With no shell window, or should that
; start fail, as the installer runs.
Function RunOstrelAsTheUser
    StrCpy $R4 0  ; the primary token to start it with
    System::Call 'user32::GetShellWindow() p .r0'
    ${If} $0 P<> 0
        System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
        System::Call 'kernel32::OpenProcess(i 0x0400, i 0, i r1) p .r2'  ; PROCESS_QUERY_INFORMATION
        ${If} $2 P<> 0
            ; TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_QUERY
            System::Call 'advapi32::OpenProcessToken(p r2, i 0x000B, *p .r3) i .r5'
            ${If} $5 <> 0
                ; ... | TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID, SecurityImpersonation, TokenPrimary
                System::Call 'advapi32::DuplicateTokenEx(p r3, i 0x018B, p 0, i 2, i 1, *p .R4) i .r5'
                ${If} $5 == 0
                    StrCpy $R4 0
                ${EndIf}
                System::Call 'kernel32::CloseHandle(p r3)'
            ${EndIf}
            System::Call 'kernel32::CloseHandle(p r2)'
        ${EndIf}
    ${EndIf}
    StrCpy $5 0
    ${If} $R4 P<> 0
        System::Alloc 128  ; STARTUPINFOW, zeroed
        Pop $6
        System::Call '*$6(i 68)'  ; its cb, in this 32-bit program
        System::Alloc 16  ; PROCESS_INFORMATION
        Pop $7
        System::Call 'advapi32::CreateProcessWithTokenW(p R4, i 0, w "$INSTDIR\Ostrel.exe", w `"$INSTDIR\Ostrel.exe"`, i 0, p 0, w "$INSTDIR", p r6, p r7) i .r5'
        ${If} $5 <> 0
            System::Call '*$7(p .r8, p .r9)'
            System::Call 'kernel32::CloseHandle(p r8)'
            System::Call 'kernel32::CloseHandle(p r9)'
        ${EndIf}
        System::Free $6
        System::Free $7
        System::Call 'kernel32::CloseHandle(p R4)'
    ${EndIf}
    ${If} $5 == 0
        Exec '"$INSTDIR\Ostrel.exe"'
    ${EndIf}
FunctionEnd

Section "" SEC_OSTREL
    Call IsAnotherProgramsFolder
    ${If} $0 == 1
        MessageBox MB_OK|MB_ICONSTOP "${ANOTHER_PROGRAMS_FOLDER} Nothing was installed." /SD IDOK
        SetErrorLevel 4
        Quit
    ${EndIf}
    Call WaitForOstrelToEnd
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    ${If} ${RunningX64}
        File "/oname=Ostrel.exe" "${EXE_X64}"
        File "/oname=Ostrel.com" "${COM_X64}"
        StrCpy $2 "64-bit"
    ${Else}
        File "/oname=Ostrel.exe" "${EXE_X86}"
        File "/oname=Ostrel.com" "${COM_X86}"
        StrCpy $2 "32-bit"
    ${EndIf}
    File "/oname=README.txt" "${README}"
    File "/oname=LICENSE.txt" "${LICENCE}"
    File "/oname=ostrel-ports.reg" "${PORTS_REG}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Ostrel.lnk" "$INSTDIR\Ostrel.exe" "" "$INSTDIR\Ostrel.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Ostrel ($2)"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Ostrel.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S _?=$INSTDIR'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; The space the installed files take, counted as the folder page counted it.
    StrCpy $R1 0
    !insertmacro ADD_FILE_KB "$INSTDIR\Ostrel.exe"
    !insertmacro ADD_FILE_KB "$INSTDIR\Ostrel.com"
    !insertmacro ADD_FILE_KB "$INSTDIR\README.txt"
    !insertmacro ADD_FILE_KB "$INSTDIR\LICENSE.txt"
    !insertmacro ADD_FILE_KB "$INSTDIR\ostrel-ports.reg"
    !insertmacro ADD_FILE_KB "$INSTDIR\Uninstall.exe"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $R1
SectionEnd

Function .onInit
    Call HoldSetupMutex
    Call WaitForOstrelToEnd
    ${If} ${RunningX64}
        SetRegView 64
    ${EndIf}
    ; The space the folder page asks for: this architecture's program, not both, with
    ; the other files; the uninstaller is made as the installer runs, so measured on a copy.
    InitPluginsDir
    WriteUninstaller "$PLUGINSDIR\Uninstall.exe"
    StrCpy $R1 0
    !insertmacro ADD_FILE_KB "$PLUGINSDIR\Uninstall.exe"
    Delete "$PLUGINSDIR\Uninstall.exe"
    ${If} ${RunningX64}
        IntOp $R1 $R1 + ${KB_X64}
        IntOp $R1 $R1 + ${KB_COM_X64}
    ${Else}
        IntOp $R1 $R1 + ${KB_X86}
        IntOp $R1 $R1 + ${KB_COM_X86}
    ${EndIf}
    IntOp $R1 $R1 + ${KB_README}
    IntOp $R1 $R1 + ${KB_LICENCE}
    IntOp $R1 $R1 + ${KB_PORTS_REG}
    SectionSetSize ${SEC_OSTREL} $R1
    ; An upgrade goes where Ostrel is installed, not beside it, unless /D= gave a folder.
    ; (NSIS takes /D= off the command line it hands to the script: the process's own shows it.)
    System::Call 'kernel32::GetCommandLineW() p .r0'
    System::Call 'shlwapi::StrStrW(p r0, w " /D=") p .r1'
    ${If} $1 P= 0
        ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $0 != ""
            StrCpy $INSTDIR $0
        ${EndIf}
    ${EndIf}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    ${If} $0 == $INSTDIR
    ${AndIf} ${FileExists} "$INSTDIR\Ostrel.exe"
        StrCpy $WelcomeText "Ostrel $1 is installed in $INSTDIR. Setup will update it there to Ostrel ${VERSION}; your slot settings stay as they are.$\r$\n$\r$\nClick Next to continue."
    ${Else}
        StrCpy $WelcomeText "Setup will install Ostrel ${VERSION} on this computer.$\r$\n$\r$\nClick Next to continue."
    ${EndIf}
FunctionEnd

Function un.onInit
    Call un.HoldSetupMutex
    ${If} ${RunningX64}
        SetRegView 64
    ${EndIf}
FunctionEnd

Section "Uninstall"
    Call un.WaitForOstrelToEnd
    SetShellVarContext all
    ; The program first: should it still be held, nothing else has been removed yet.
    ClearErrors
    Delete "$INSTDIR\Ostrel.exe"
    ${If} ${FileExists} "$INSTDIR\Ostrel.exe"
        MessageBox MB_OK|MB_ICONSTOP "$INSTDIR\Ostrel.exe is in use and cannot be removed. Nothing was removed." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    ; The shortcut and the Apps entry are this installation's only while the entry names
    ; its folder: a copy installed elsewhere later owns them.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        Delete "$SMPROGRAMS\Ostrel.lnk"
        DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${EndIf}
    Delete "$INSTDIR\Ostrel.com"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\ostrel-ports.reg"
    Delete "$INSTDIR\Uninstall.exe"
    ${If} ${FileExists} "$INSTDIR\Uninstall.exe"
        ; Run in place (_?=), this is the running program: Windows removes it, and then
        ; the folder if it is empty, at the next restart.
        Delete /REBOOTOK "$INSTDIR\Uninstall.exe"
        RMDir /REBOOTOK "$INSTDIR"
    ${Else}
        RMDir "$INSTDIR"  ; only if empty: a file put there by anyone else stays, and the folder with it
    ${EndIf}
SectionEnd
