# The release folder, run as a script by the `release` target (cmake -P):
#
#   kvor-vozovod-<version>-win64.zip   the program, the player guides and the licence
#   kvor-vozovod.exe                   the same program as in the ZIP, for signing and checking
#   SHA256SUMS                         both, in the form `sha256sum -c` reads
#   winget/manifests/...               the winget manifest set (zip holding a portable program)
#   scoop/kvor-vozovod.json            the Scoop manifest
#
# The same commit gives the same bytes wherever and whenever it is built: the
# stripped program's PE time stamp is the commit's time (the linked one has none); the files
# go into the ZIP in a fixed order, each with the commit's time, mode 0644 and no
# owner or extra time fields (zip -X), the time written as UTC. The program itself is
# linked without a time stamp and with the source paths mapped away (CMakeLists.txt).
#
# Variables (-D): KV_EXE, KV_SOURCE_DIR, KV_OUT, KV_VERSION, KV_EPOCH (seconds; by
# default SOURCE_DATE_EPOCH or the commit's time), KV_STRIP, KV_ZIP, KV_RELEASE_URL (the folder the ZIP is downloaded
# from), KV_HOMEPAGE, and KV_EXE_IS_FINAL (below).
cmake_minimum_required(VERSION 3.25)

# The commit's time: SOURCE_DATE_EPOCH when the caller gives it, else the time of
# the checked-out commit.
if(NOT DEFINED KV_EPOCH)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(KV_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  else()
    execute_process(COMMAND git -C "${KV_SOURCE_DIR}" log -1 --format=%ct OUTPUT_VARIABLE KV_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE gitStatus ERROR_QUIET)
    if(NOT gitStatus EQUAL 0)
      message(FATAL_ERROR "release.cmake: not a git checkout; give the release's time as SOURCE_DATE_EPOCH")
    endif()
  endif()
endif()

# KV_EXE_IS_FINAL=ON: the program is taken as it is (a signed program: stripping
# would break its signature); KV_STRIP is then not needed.
if(KV_EXE_IS_FINAL)
  set(KV_STRIP "-")
endif()

foreach(var KV_EXE KV_SOURCE_DIR KV_OUT KV_VERSION KV_EPOCH KV_STRIP KV_ZIP KV_RELEASE_URL KV_HOMEPAGE)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "release.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT KV_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "release.cmake: KV_EPOCH must be seconds since 1970, not \"${KV_EPOCH}\"")
endif()

set(name "kvor-vozovod-${KV_VERSION}-win64")
set(zip "${KV_OUT}/${name}.zip")
set(stage "${KV_OUT}/stage")
file(REMOVE_RECURSE "${stage}" "${KV_OUT}/winget" "${KV_OUT}/scoop")
file(REMOVE "${zip}" "${KV_OUT}/SHA256SUMS" "${KV_OUT}/kvor-vozovod.exe")
file(MAKE_DIRECTORY "${stage}")

# The archive's entries, in this order: the name inside the ZIP and where it comes
# from. The guides go as .txt, which Notepad opens on a double-click.
set(entries
  "kvor-vozovod.exe|${KV_EXE}"
  "GUIDE-EN.txt|${KV_SOURCE_DIR}/docs/player-guide.en.md"
  "GUIDE-RU.txt|${KV_SOURCE_DIR}/docs/player-guide.ru.md"
  "LICENSE.txt|${KV_SOURCE_DIR}/LICENSE"
)
set(names "")
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 inside)
  list(GET parts 1 from)
  file(COPY_FILE "${from}" "${stage}/${inside}")
  list(APPEND names "${inside}")
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "release.cmake: ${ARGN} failed (${status}): ${err}")
  endif()
endfunction()

# Symbols out of the program (as players get it), then one mode and one time for all.
if(NOT KV_EXE_IS_FINAL)
  # strip writes a time stamp into the PE header again: the commit's time, not now.
  run(${CMAKE_COMMAND} -E env "SOURCE_DATE_EPOCH=${KV_EPOCH}" "${KV_STRIP}" --strip-all kvor-vozovod.exe)
endif()
foreach(inside IN LISTS names)
  file(CHMOD "${stage}/${inside}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
run(touch -h -d "@${KV_EPOCH}" ${names})
# -X: no owner, no extra time fields; -D: no folder entries; TZ=UTC: the DOS time of
# each entry is the commit's time in UTC wherever the build runs.
run(${CMAKE_COMMAND} -E env TZ=UTC "${KV_ZIP}" -X -D -q -9 "${zip}" ${names})
file(COPY_FILE "${stage}/kvor-vozovod.exe" "${KV_OUT}/kvor-vozovod.exe")
file(REMOVE_RECURSE "${stage}")

file(SHA256 "${zip}" zipHash)
file(SHA256 "${KV_OUT}/kvor-vozovod.exe" exeHash)
file(WRITE "${KV_OUT}/SHA256SUMS" "${zipHash}  ${name}.zip\n${exeHash}  kvor-vozovod.exe\n")

# The winget manifest set: version, default locale, installer (schema 1.12.0), in the
# folder layout of the community repository.
string(TOUPPER "${zipHash}" zipHashUpper)
set(id "KVOR.VOZOVOD")
set(schema "1.12.0")
set(url "${KV_RELEASE_URL}/${name}.zip")
set(wingetDir "${KV_OUT}/winget/manifests/k/KVOR/VOZOVOD/${KV_VERSION}")
file(MAKE_DIRECTORY "${wingetDir}")
file(WRITE "${wingetDir}/${id}.yaml" "\
# yaml-language-server: $schema=https://aka.ms/winget-manifest.version.${schema}.schema.json
PackageIdentifier: ${id}
PackageVersion: ${KV_VERSION}
DefaultLocale: en-US
ManifestType: version
ManifestVersion: ${schema}
")
file(WRITE "${wingetDir}/${id}.locale.en-US.yaml" "\
# yaml-language-server: $schema=https://aka.ms/winget-manifest.defaultLocale.${schema}.schema.json
PackageIdentifier: ${id}
PackageVersion: ${KV_VERSION}
PackageLocale: en-US
Publisher: KVOR VOZOVOD
PackageName: KVOR VOZOVOD
PackageUrl: ${KV_HOMEPAGE}
License: MIT
ShortDescription: Reads a Windows PC's state and tells whether kernel anti-cheats can run on it; changes nothing.
Moniker: kvor-vozovod
Tags:
- anti-cheat
- diagnostics
ManifestType: defaultLocale
ManifestVersion: ${schema}
")
file(WRITE "${wingetDir}/${id}.installer.yaml" "\
# yaml-language-server: $schema=https://aka.ms/winget-manifest.installer.${schema}.schema.json
PackageIdentifier: ${id}
PackageVersion: ${KV_VERSION}
MinimumOSVersion: 10.0.0.0
InstallerType: zip
NestedInstallerType: portable
NestedInstallerFiles:
- RelativeFilePath: kvor-vozovod.exe
  PortableCommandAlias: kvor-vozovod
Installers:
- Architecture: x64
  InstallerUrl: ${url}
  InstallerSha256: ${zipHashUpper}
ManifestType: installer
ManifestVersion: ${schema}
")

# The Scoop manifest, for a bucket.
file(MAKE_DIRECTORY "${KV_OUT}/scoop")
file(WRITE "${KV_OUT}/scoop/kvor-vozovod.json" "\
{
    \"version\": \"${KV_VERSION}\",
    \"description\": \"Reads a Windows PC's state and tells whether kernel anti-cheats can run on it; changes nothing.\",
    \"homepage\": \"${KV_HOMEPAGE}\",
    \"license\": \"MIT\",
    \"architecture\": {
        \"64bit\": {
            \"url\": \"${url}\",
            \"hash\": \"${zipHash}\"
        }
    },
    \"bin\": \"kvor-vozovod.exe\"
}
")
message(STATUS "release: ${KV_OUT} (${name}.zip, sha256 ${zipHash})")
