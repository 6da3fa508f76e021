# Fails when a module includes a header from a module above it. Dependencies point
# one way:  platform, net, store, the translation tables
#         <- discogs, analysis, updates (no widgets)
#         <- app, pages (widgets).
# Run as: cmake -DSOURCE_DIR=<src> -P check_layering.cmake
set(forbidden_platform app/ pages/ discogs/ analysis/ updates/)
set(forbidden_net ${forbidden_platform})
set(forbidden_store ${forbidden_platform})
set(forbidden_discogs app/ pages/)
set(forbidden_analysis app/ pages/)
set(forbidden_updates app/ pages/)

set(violations "")
foreach(module platform net store discogs analysis updates)
  set(forbidden ${forbidden_${module}})
  file(GLOB_RECURSE files "${SOURCE_DIR}/${module}/*.h" "${SOURCE_DIR}/${module}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
      foreach(prefix IN LISTS forbidden)
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
          string(APPEND violations "  ${shown} includes ${header}\n")
        endif()
      endforeach()
      # Widget-free modules never include Qt Widgets.
      if(header MATCHES "^QtWidgets/")
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        string(APPEND violations "  ${shown} includes ${header}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the module layering:\n${violations}")
endif()
