# Runs the layering check on a source tree and compares what it reports with a list.
#   cmake -DCHECK=<check_layering.cmake> -DSOURCE_DIR=<src> -DQT_WIDGETS_INCLUDE_DIRS=<dirs>
#         -DQT_LOWER_INCLUDE_DIRS=<dirs> -DPAGE_BUILDER_RULE=ON|OFF [-DEXPECTED=<file>] -P expect_layering.cmake
# Without EXPECTED the tree must pass; with it, the check must fail and name exactly the
# violations the file lists, one a line.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DQT_WIDGETS_INCLUDE_DIRS=${QT_WIDGETS_INCLUDE_DIRS}
          -DQT_LOWER_INCLUDE_DIRS=${QT_LOWER_INCLUDE_DIRS} -DPAGE_BUILDER_RULE=${PAGE_BUILDER_RULE} -P ${CHECK}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)

if(NOT EXPECTED)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The layering check failed on ${SOURCE_DIR}:\n${output}${errors}")
  endif()
  return()
endif()

if(status EQUAL 0)
  message(FATAL_ERROR "The layering check passed ${SOURCE_DIR}, which breaks the layering")
endif()
if(NOT errors MATCHES "Includes against the module layering:")
  message(FATAL_ERROR "The layering check failed for another reason:\n${output}${errors}")
endif()
string(REPLACE "\n" ";" lines "${errors}")
set(reported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]+([^ \t].* includes .*)$")
    list(APPEND reported "${CMAKE_MATCH_1}")
  endif()
endforeach()
file(STRINGS "${EXPECTED}" wanted)
list(SORT reported)
list(SORT wanted)
if(NOT reported STREQUAL wanted)
  string(REPLACE ";" "\n  " reported_text "${reported}")
  string(REPLACE ";" "\n  " wanted_text "${wanted}")
  message(FATAL_ERROR "The layering check reported\n  ${reported_text}\ninstead of\n  ${wanted_text}")
endif()
