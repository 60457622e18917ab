# The program's version, in one place. KORVID_VERSION is what the application sends and shows;
# the build number is added to the file version of the Windows executable ("2.1.0+2").
set(KORVID_VERSION 2.1.0)
set(KORVID_BUILD_NUMBER 2)

set(KORVID_FILE_VERSION "${KORVID_VERSION}+${KORVID_BUILD_NUMBER}")
string(REPLACE "." ";" _korvid_version_parts "${KORVID_VERSION}")
list(GET _korvid_version_parts 0 KORVID_VERSION_MAJOR)
list(GET _korvid_version_parts 1 KORVID_VERSION_MINOR)
list(GET _korvid_version_parts 2 KORVID_VERSION_PATCH)
