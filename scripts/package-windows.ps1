<#
.SYNOPSIS
Builds korvid.exe for release and packs it, with everything it loads, into a folder and a zip.

.DESCRIPTION
Runs on Windows 10 or later, in a developer PowerShell for Visual Studio 2022 (x64; or after
Enter-VsDevShell), with these installed:
  - CMake 3.25 or later and Ninja (both come with Visual Studio's C++ workload);
  - Qt 6.4 or later for MSVC 64-bit, with the Qt SVG module (Qt's installer or vcpkg);
  - QCoro 0.8 or later and QtKeychain (Qt 6 build), built against that Qt (for instance
    vcpkg install qcoro[network] qtkeychain-qt6 --triplet x64-windows).

Steps: configure with the "windows-release" preset (MSVC /W4 /permissive- /utf-8, warnings as
errors, no tests, no stand-in, no benchmarks), build, install korvid.exe with the Qt, QCoro and
QtKeychain libraries it links into <Output>\KORVID, add Qt's plug-ins with Qt's deployment tool
(windeployqt, without translations, without the software OpenGL renderer and without the Direct3D
shader compiler), copy the Visual C++ runtime beside them (app-local), and zip the folder as
<Output>\KORVID-<file version>-windows-x64.zip.
The fonts and icons are inside korvid.exe (Qt resources), so the folder needs nothing else.

.PARAMETER PrefixPath
Where CMake finds Qt, QCoro and QtKeychain (CMAKE_PREFIX_PATH, separated by ";").

.PARAMETER ServerOrigin
The service the program talks to (scheme and host, no trailing slash).

.PARAMETER Output
The folder that receives KORVID\ and the zip.

.EXAMPLE
scripts\package-windows.ps1 -PrefixPath "C:\Qt\6.5.3\msvc2019_64;C:\vcpkg\installed\x64-windows"
#>
param(
    [Parameter(Mandatory = $true)] [string] $PrefixPath,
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

Invoke-Step "configure" {
    cmake --preset windows-release "-DCMAKE_PREFIX_PATH=$PrefixPath" "-DKORVID_SERVER_ORIGIN=$ServerOrigin"
}
Invoke-Step "build" { cmake --build --preset windows-release }

$stage = Join-Path $Output "KORVID"
if (Test-Path $stage) { Remove-Item -Recurse -Force $stage }
Invoke-Step "install into $stage" { cmake --install build/windows-release --prefix $stage }

# Qt's deployment tool, from the first prefix that has it.
$deploy = $PrefixPath.Split(";") |
    ForEach-Object { Join-Path $_ "bin\windeployqt.exe" } |
    Where-Object { Test-Path $_ } |
    Select-Object -First 1
if (-not $deploy) { throw "package-windows: windeployqt.exe is in none of the prefixes' bin folders." }
Invoke-Step "add Qt's plug-ins" {
    & $deploy --release --no-translations --no-opengl-sw --no-system-d3d-compiler `
        --no-compiler-runtime (Join-Path $stage "korvid.exe")
}

# The Visual C++ runtime, app-local.
$runtime = Get-ChildItem (Join-Path $env:VCToolsRedistDir "x64") -Directory -Filter "Microsoft.VC*.CRT" |
    Select-Object -First 1
if (-not $runtime) { throw "package-windows: the Visual C++ runtime was not found under $env:VCToolsRedistDir." }
Copy-Item (Join-Path $runtime.FullName "*.dll") $stage

$zip = Join-Path $Output "KORVID-$fileVersion-windows-x64.zip"
if (Test-Path $zip) { Remove-Item -Force $zip }
Compress-Archive -Path $stage -DestinationPath $zip
Write-Host "package-windows: $stage and $zip are ready."
