# Runs the workload hash program (which fails when a hash depends on the
# thread count) and, when the other target's hashes exist (both targets
# built) and come from the same sources, requires every workload's hash to
# be the same on both.  Hashes of a build from other sources (the other
# target not rebuilt yet) are not compared: its own run compares them once
# it is rebuilt.
#   -DEXE=... -DOUT=... -DPEER=... -DSOURCES=<source folder>
execute_process(COMMAND ${EXE} --out ${OUT} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the workload hashes failed with ${rc}")
endif()

# A fingerprint of the sources the hashes come from.
file(GLOB_RECURSE inputs ${SOURCES}/src/* ${SOURCES}/include/* ${SOURCES}/tests/workloads/*
  ${SOURCES}/tests/raytrace/*_helper.*)
list(SORT inputs)
set(all "")
foreach(f ${inputs})
  file(SHA256 ${f} h)
  string(APPEND all "${h}")
endforeach()
string(SHA256 fingerprint "${all}")
file(WRITE ${OUT}.sources "${fingerprint}\n")

if(EXISTS ${PEER} AND EXISTS ${PEER}.sources)
  file(READ ${PEER}.sources theirs_fp)
  if(NOT theirs_fp STREQUAL "${fingerprint}\n")
    message("${PEER} comes from other sources; not compared")
    return()
  endif()
  file(STRINGS ${OUT} mine)
  file(STRINGS ${PEER} theirs)
  set(differ)
  foreach(line ${mine})
    string(REGEX REPLACE " .*" "" name "${line}")
    set(found)
    foreach(other ${theirs})
      if(other MATCHES "^${name} ")
        set(found ${other})
      endif()
    endforeach()
    if(found AND NOT found STREQUAL line)
      list(APPEND differ ${name})
    endif()
  endforeach()
  if(differ)
    message(FATAL_ERROR "workloads whose outputs differ from the other target's (${PEER}): ${differ}")
  endif()
  message("the same as ${PEER} for every workload both have")
endif()
