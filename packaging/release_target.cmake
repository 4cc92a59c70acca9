# The Windows release: `cmake --build --preset windows --target release` makes
# build/windows/release/ with the ZIP, the program, SHA256SUMS and the winget and
# Scoop manifests (packaging/release.cmake says what each holds and how the same
# commit gives the same bytes). Nothing is published from here: docs/releasing.md
# says how a maintainer signs and publishes a release.
if(NOT WIN32)
  return()
endif()

# Where the ZIP will be downloaded from, and the project's page, as the manifests
# name them; set both for the real repository when releasing.
set(KV_HOMEPAGE "https://github.com/kvor-vozovod/kvor-vozovod" CACHE STRING "The project's page, as the manifests name it")
set(KV_RELEASE_URL "${KV_HOMEPAGE}/releases/download/v${PROJECT_VERSION}"
    CACHE STRING "The folder the release ZIP is downloaded from")

find_program(KV_ZIP_PROGRAM zip)
get_filename_component(kv_toolchain_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
find_program(KV_STRIP_PROGRAM NAMES x86_64-w64-mingw32-strip strip HINTS "${kv_toolchain_dir}")

add_custom_target(release
  COMMAND ${CMAKE_COMMAND}
    -DKV_EXE=$<TARGET_FILE:kvor-vozovod>
    -DKV_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DKV_OUT=${CMAKE_BINARY_DIR}/release
    -DKV_VERSION=${PROJECT_VERSION}
    -DKV_STRIP=${KV_STRIP_PROGRAM}
    -DKV_ZIP=${KV_ZIP_PROGRAM}
    -DKV_RELEASE_URL=${KV_RELEASE_URL}
    -DKV_HOMEPAGE=${KV_HOMEPAGE}
    -P ${CMAKE_SOURCE_DIR}/packaging/release.cmake
  DEPENDS kvor-vozovod
  VERBATIM)
