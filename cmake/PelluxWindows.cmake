# What the 32-bit Windows build (MinGW-w64 cross compiler) needs besides
# zlib: the single-header PNG writer, GoogleTest built from the sources Debian
# ships, and the test programs run under Wine in a prefix private to this
# build tree.
find_path(STB_INCLUDE_DIR stb_image_write.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)

if(PELLUX_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
  add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()

endif()
# Runs a program of this build under Wine (WINEPREFIX in the build tree,
# 32-bit, virtual desktop on): add_test runs every test through it, and the
# window benchmark uses it in a build without tests too.
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh ${CMAKE_BINARY_DIR}/wine-run COPYONLY)
if(PELLUX_TESTS)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()
# Google Benchmark has no MinGW build here.
set(PELLUX_BENCH OFF)

# pellux_add_program_resources(TARGET DESCRIPTION): the program's icon and
# version information, compiled with windres into the executable (and so
# into every presentation, which is a copy of the viewer). The copyright is
# the licence's line.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE PELLUX_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
function(pellux_add_program_resources target description)
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" _ "${PELLUX_VERSION}")
  set(PELLUX_VERSION_NUMBERS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},0,0")
  set(PELLUX_PROGRAM_NAME ${target})
  set(PELLUX_PROGRAM_DESCRIPTION "${description}")
  set(PELLUX_ICON_FILE ${CMAKE_SOURCE_DIR}/app/windows/pellux.ico)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/app/windows/program.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${PELLUX_ICON_FILE})
  target_sources(${target} PRIVATE ${rc})
endfunction()
