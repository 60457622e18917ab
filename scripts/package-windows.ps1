<#
.SYNOPSIS
Builds korvid.exe for release and packs it, with everything it loads, into a folder and a zip.

.DESCRIPTION
Runs on Windows 10 or later, in a developer PowerShell for Visual Studio 2022 (x64; or after
Enter-VsDevShell), with these installed:
  - CMake 3.25 or later and Ninja (both come with Visual Studio's C++ workload);
  - vcpkg, with VCPKG_ROOT set to it: the windows-release preset builds Qt, QCoro and QtKeychain
    from vcpkg.json (one Qt for all of them; the first run takes a while);
  - or, instead, every library from one Qt installation: Qt 6.4 or later for MSVC 64-bit with Qt
    SVG, and QCoro and QtKeychain built by you against that very Qt, given with -PrefixPath
    (-NoVcpkg then leaves vcpkg's toolchain out).

Steps: configure with the "windows-release" preset (MSVC /W4 /permissive- /utf-8, warnings as
errors, no tests, no stand-in, no benchmarks), build, install korvid.exe with the Qt, QCoro and
QtKeychain libraries it links into <Output>\KORVID, add Qt's plug-ins with Qt's deployment tool
(windeployqt, without translations, without the software OpenGL renderer and without the Direct3D
shader compiler), copy the Visual C++ runtime beside them (app-local), check that every
program and library in the folder links against the one Qt in it (the same version for every Qt
library, no debug Qt beside the release one, every Qt library that anything imports present),
and zip the folder as <Output>\KORVID-<file version>-windows-x64.zip. With -Installer, also
build the installer (installer/korvid.nsi) around the folder with NSIS's makensis.
The fonts and icons are inside korvid.exe (Qt resources), so the folder needs nothing else.

.PARAMETER PrefixPath
Where CMake finds Qt, QCoro and QtKeychain (CMAKE_PREFIX_PATH, separated by ";"), when they
do not come from vcpkg.json.

.PARAMETER NoVcpkg
Take the libraries from -PrefixPath alone, without vcpkg's toolchain.

.PARAMETER Installer
Also build KORVID-<file version>-setup.exe with makensis (from NSIS, on the PATH).

.PARAMETER ServerOrigin
The service the program talks to (scheme and host, no trailing slash).

.PARAMETER Output
The folder that receives KORVID\ and the zip.

.EXAMPLE
scripts\package-windows.ps1 -Installer

.EXAMPLE
scripts\package-windows.ps1 -NoVcpkg -PrefixPath "C:\Qt\6.8.2\msvc2022_64;C:\korvid-libs"
#>
param(
    [string] $PrefixPath = "",
    [switch] $NoVcpkg,
    [switch] $Installer,
    [string] $ServerOrigin = "https://korvid.app",
    [string] $Output = "dist"
)
$ErrorActionPreference = "Stop"
Set-Location (Join-Path $PSScriptRoot "..")

function Invoke-Step([string] $What, [scriptblock] $Command) {
    Write-Host "package-windows: $What"
    & $Command
    if ($LASTEXITCODE -ne 0) { throw "package-windows: $What failed (exit code $LASTEXITCODE)" }
}

if (-not $env:VCToolsRedistDir) {
    throw "package-windows: run this in a developer PowerShell for Visual Studio 2022 (x64)."
}

# The version, from the one place that sets it.
$versionFile = Get-Content "cmake/Version.cmake" -Raw
$version = [regex]::Match($versionFile, 'set\(KORVID_VERSION ([0-9.]+)\)').Groups[1].Value
$build = [regex]::Match($versionFile, 'set\(KORVID_BUILD_NUMBER ([0-9]+)\)').Groups[1].Value
$fileVersion = "$version+$build"

$configure = @("--preset", "windows-release", "-DKORVID_SERVER_ORIGIN=$ServerOrigin")
if ($PrefixPath) { $configure += "-DCMAKE_PREFIX_PATH=$PrefixPath" }
if ($NoVcpkg) {
    if (-not $PrefixPath) { throw "package-windows: -NoVcpkg needs -PrefixPath." }
    $configure += "-DCMAKE_TOOLCHAIN_FILE="
} elseif (-not $env:VCPKG_ROOT) {
    throw "package-windows: set VCPKG_ROOT to a vcpkg checkout, or use -NoVcpkg -PrefixPath."
}
Invoke-Step "configure" { cmake @configure }
Invoke-Step "build" { cmake --build --preset windows-release }

$stage = Join-Path $Output "KORVID"
if (Test-Path $stage) { Remove-Item -Recurse -Force $stage }
Invoke-Step "install into $stage" { cmake --install build/windows-release --prefix $stage }

# Qt's deployment tool, from the Qt that the build used: vcpkg keeps it (and qtpaths, which tells
# it where that Qt's plug-ins are) under tools\Qt6\bin of its installed tree; Qt's installer in
# bin of the Qt prefix.
$qtCore = (Select-String -Path "build/windows-release/CMakeCache.txt" -Pattern '^Qt6Core_DIR:PATH=(.*)$').Matches |
    Select-Object -First 1
if (-not $qtCore) { throw "package-windows: the build's CMakeCache.txt names no Qt6Core_DIR." }
# <prefix>\share\Qt6Core (vcpkg) or <prefix>\lib\cmake\Qt6Core (Qt's installer)
$qtCoreDir = $qtCore.Groups[1].Value
$candidates = @()
foreach ($up in @("../..", "../../..")) {
    $prefix = [System.IO.Path]::GetFullPath((Join-Path $qtCoreDir $up))
    $candidates += Join-Path $prefix "tools\Qt6\bin"
    $candidates += Join-Path $prefix "bin"
}
$toolDir = $candidates | Where-Object { Test-Path (Join-Path $_ "windeployqt.exe") } | Select-Object -First 1
if (-not $toolDir) { throw "package-windows: windeployqt.exe is in none of: $($candidates -join ', ')" }
$deployArgs = @("--release", "--no-translations", "--no-opengl-sw", "--no-system-d3d-compiler",
    "--no-compiler-runtime")
$qtpaths = Join-Path $toolDir "qtpaths.exe"
if (Test-Path $qtpaths) { $deployArgs += @("--qtpaths", $qtpaths) }
Invoke-Step "add Qt's plug-ins" {
    & (Join-Path $toolDir "windeployqt.exe") @deployArgs (Join-Path $stage "korvid.exe")
}

# The Visual C++ runtime, app-local.
$runtime = Get-ChildItem (Join-Path $env:VCToolsRedistDir "x64") -Directory -Filter "Microsoft.VC*.CRT" |
    Select-Object -First 1
if (-not $runtime) { throw "package-windows: the Visual C++ runtime was not found under $env:VCToolsRedistDir." }
Copy-Item (Join-Path $runtime.FullName "*.dll") $stage

# One Qt in the folder: every Qt library of the same version, none of them a debug build next to
# a release one, and every Qt library that a program, library or plug-in imports present (a
# QCoro or QtKeychain built against another Qt imports what is not there, or another version).
# (Qt's own libraries by their maker: qt6keychain.dll is QtKeychain's, not Qt's.)
$qtLibraries = Get-ChildItem $stage -Filter "Qt6*.dll" |
    Where-Object { $_.VersionInfo.CompanyName -like "The Qt Company*" }
if (-not $qtLibraries) { throw "package-windows: no Qt library in $stage." }
$versions = $qtLibraries | ForEach-Object { $_.VersionInfo.FileVersion } | Sort-Object -Unique
if (@($versions).Count -ne 1) {
    throw "package-windows: the Qt libraries are of more than one version: $($versions -join ', ')"
}
$debugQt = $qtLibraries | Where-Object { $_.BaseName -match 'd$' -and (Test-Path (Join-Path $stage ($_.BaseName.Substring(0, $_.BaseName.Length - 1) + ".dll"))) }
if ($debugQt) { throw "package-windows: debug Qt libraries beside the release ones: $($debugQt.Name -join ', ')" }
$present = @{}
Get-ChildItem $stage -Filter "*.dll" | ForEach-Object { $present[$_.Name.ToLowerInvariant()] = $true }
$missing = @()
foreach ($binary in Get-ChildItem $stage -Recurse -Include "*.exe", "*.dll") {
    $imports = & dumpbin /nologo /dependents $binary.FullName |
        ForEach-Object { $_.Trim() } | Where-Object { $_ -match '^Qt6[A-Za-z]*\.dll$' }
    foreach ($import in $imports) {
        if (-not $present.ContainsKey($import.ToLowerInvariant())) { $missing += "$($binary.Name) -> $import" }
    }
}
if ($missing) { throw "package-windows: Qt libraries imported but not in the folder: $($missing -join '; ')" }
Write-Host "package-windows: one Qt ($versions) for every library in $stage."

$zip = Join-Path $Output "KORVID-$fileVersion-windows-x64.zip"
if (Test-Path $zip) { Remove-Item -Force $zip }
Compress-Archive -Path $stage -DestinationPath $zip
Write-Host "package-windows: $stage and $zip are ready."

if ($Installer) {
    $setup = Join-Path $Output "KORVID-$fileVersion-setup.exe"
    Invoke-Step "installer" {
        makensis /V2 "/DVERSION=$version" "/DFILE_VERSION=$version.$build" `
            "/DPAYLOAD=$((Resolve-Path $stage).Path)" "/DPROGRAM=korvid.exe" `
            "/DOUTFILE=$([System.IO.Path]::GetFullPath($setup))" installer/korvid.nsi
    }
    Write-Host "package-windows: $setup is ready."
}
