# Third-party libraries, found once for every module.
if(PELLUX_WINDOWS)
  set(ZLIB_USE_STATIC_LIBS ON)  # the programs import only system DLLs
endif()
find_package(ZLIB REQUIRED)
# zlib is linked statically (libz.a of zlib1g-dev), so that a presentation
# needs no more than the C library and the X client libraries.
find_library(ZLIB_STATIC_LIBRARY NAMES libz.a)
add_library(pellux_zlib INTERFACE)
if(ZLIB_STATIC_LIBRARY)
  target_link_libraries(pellux_zlib INTERFACE ${ZLIB_STATIC_LIBRARY})
  target_include_directories(pellux_zlib INTERFACE ${ZLIB_INCLUDE_DIRS})
else()
  target_link_libraries(pellux_zlib INTERFACE ZLIB::ZLIB)
endif()
find_package(Threads REQUIRED)

if(NOT PELLUX_WINDOWS)
  find_package(PkgConfig REQUIRED)
  find_package(PNG REQUIRED)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)

  # FLTK 1.3, linked statically where the static archive exists.
  find_program(FLTK_CONFIG fltk-config REQUIRED)
  execute_process(COMMAND ${FLTK_CONFIG} --cxxflags OUTPUT_VARIABLE FLTK_CXXFLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${FLTK_CONFIG} --ldstaticflags OUTPUT_VARIABLE FLTK_LDFLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(FLTK_CXXFLAGS_LIST UNIX_COMMAND "${FLTK_CXXFLAGS}")
  separate_arguments(FLTK_LDFLAGS_LIST UNIX_COMMAND "${FLTK_LDFLAGS}")
  add_library(pellux_fltk_dep INTERFACE)
  target_compile_options(pellux_fltk_dep INTERFACE ${FLTK_CXXFLAGS_LIST})
  target_link_libraries(pellux_fltk_dep INTERFACE ${FLTK_LDFLAGS_LIST})
endif()

if(PELLUX_WINDOWS)
  include(PelluxWindows)
elseif(PELLUX_TESTS)
  find_package(GTest REQUIRED)
  find_library(GIFLIB_LIBRARY gif REQUIRED)
  find_path(GIFLIB_INCLUDE_DIR gif_lib.h REQUIRED)
endif()
if(PELLUX_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Where the shared conformance corpus lives; tests skip when it is absent.
set(PELLUX_CORPUS_DIR "${CMAKE_SOURCE_DIR}/../shared/corpus" CACHE PATH "GIF corpus folder")
