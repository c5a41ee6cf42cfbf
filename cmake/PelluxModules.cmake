# The build holds the layering: there is no include root shared by every
# file. Each module target exposes only the headers other modules may use,
# linked into a folder of the build tree that is the target's PUBLIC include
# folder; its private headers go to a second folder only its own sources
# see. A module therefore reaches exactly the headers of the modules it links.
# Headers keep their source-tree spelling ("gif/gif_image.h").
set(PELLUX_HEADER_ROOT ${CMAKE_BINARY_DIR}/module-headers)

# pellux_module_headers(TARGET [PUBLIC patterns...] [PRIVATE patterns...])
# Patterns are globs relative to the source root. A header matched by both
# lists is public.
function(pellux_module_headers target)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  set(public_files)
  foreach(pattern ${ARG_PUBLIC})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${pattern})
    list(APPEND public_files ${found})
  endforeach()
  set(private_files)
  foreach(pattern ${ARG_PRIVATE})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${pattern})
    list(APPEND private_files ${found})
  endforeach()
  if(public_files)
    list(REMOVE_ITEM private_files ${public_files})
  endif()
  get_target_property(kind ${target} TYPE)
  foreach(visibility PUBLIC PRIVATE)
    set(folder ${PELLUX_HEADER_ROOT}/${target}/${visibility})
    file(REMOVE_RECURSE ${folder})
    file(MAKE_DIRECTORY ${folder})
    string(TOLOWER ${visibility} lower)
    foreach(file ${${lower}_files})
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${file})
      get_filename_component(parent ${folder}/${relative} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${file} ${folder}/${relative} SYMBOLIC)
    endforeach()
    if(visibility STREQUAL "PUBLIC" AND kind STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} INTERFACE ${folder})
    elseif(NOT kind STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} ${visibility} ${folder})
    endif()
  endforeach()
endfunction()

# pellux_sees_private_headers(TARGET MODULE): a test, benchmark or fuzzing
# harness that checks a module's inner parts reaches its private headers too,
# by name here rather than by the module making them public.
function(pellux_sees_private_headers target module)
  target_include_directories(${target} PRIVATE ${PELLUX_HEADER_ROOT}/${module}/PRIVATE)
endfunction()
