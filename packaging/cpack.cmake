# The Windows download: kvor-vozovod-<version>-win64.zip (the version of project()
# in CMakeLists.txt) with the program, the player guide in English and in Russian
# and the licence, all at the top level of the archive. The guides go as .txt: a
# player on Windows opens them with a double-click in Notepad, which no .md file
# gets by default.
if(NOT WIN32)
  return()
endif()

install(TARGETS kvor-vozovod RUNTIME DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/docs/player-guide.en.md DESTINATION . RENAME GUIDE-EN.txt)
install(FILES ${CMAKE_SOURCE_DIR}/docs/player-guide.ru.md DESTINATION . RENAME GUIDE-RU.txt)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME "kvor-vozovod")
set(CPACK_PACKAGE_VENDOR "KVOR VOZOVOD")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "kvor-vozovod-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
