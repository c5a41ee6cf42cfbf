# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# makes of it. pellux-pack finds the viewer from its own folder through
# PELLUX_VIEWER_FROM_BINDIR, so the two folders are fixed relative to each other.
# The Linux layout and package; the Windows programs are distributed otherwise.
if(PELLUX_WINDOWS OR NOT TARGET pellux-viewer OR NOT TARGET pellux-pack)
  return()
endif()
install(TARGETS pellux-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS pellux-viewer RUNTIME DESTINATION ${PELLUX_VIEWER_INSTALL_DIR})
# The page template of `export ... -o card.html`, found beside the viewer.
if(PELLUX_WEB_PAGE)
  install(FILES ${PELLUX_WEB_PAGE} DESTINATION ${PELLUX_VIEWER_INSTALL_DIR})
endif()

# Manual pages compressed the way Debian ships them (no name or time stamp inside).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(PELLUX_MAN_PAGES "")
foreach(page pellux-pack.1 pellux-viewer.1)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/doc/man/${page} > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/doc/man/${page} VERBATIM)
  list(APPEND PELLUX_MAN_PAGES ${out})
endforeach()
add_custom_target(man-pages ALL DEPENDS ${PELLUX_MAN_PAGES})
install(FILES ${PELLUX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES doc/completion/pellux-pack DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# "Open with" for programs in file managers: `pellux-pack view`, which never runs them.
install(FILES doc/desktop/pellux-view.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
set(PELLUX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/pellux)
install(FILES README.md CHANGELOG.md DESTINATION ${PELLUX_DOC_DIR})
install(FILES LICENSE DESTINATION ${PELLUX_DOC_DIR} RENAME copyright)

set(CPACK_PACKAGE_NAME pellux)
set(CPACK_PACKAGE_VERSION ${PELLUX_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-contained animated GIF presentations with sound")
set(CPACK_PACKAGE_DESCRIPTION "pellux-pack makes presentations: copies of a small viewer that carry an \
animated GIF, sounds (MIDI, MP3, WAV) started at chosen frames, a sound font, an author and a \
homepage. A presentation is one executable file that runs on any x86-64 Linux desktop with X11.")
set(CPACK_PACKAGE_CONTACT "Pellux developers <maintainers@pellux-viewer.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://pellux-viewer.example/")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the binaries' own needs; the viewer loads the sound libraries
# when it starts and shows its picture without them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pellux-pack export loads FFmpeg's libraries at run time.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0, libfluidsynth3, libsndfile1, timgm6mb-soundfont | fluid-soundfont-gm, libavformat59, libavcodec59, libavutil57")
include(CPack)
