# Renders a small frame with the example program and checks what holds on any
# processor: the shares of pixels that hit the scene, are lit, and lie in
# shadow fall in the ranges of the built-in scene.  When the other target's
# picture exists (both targets built), the two must be identical.
#   -DEXE=... -DOUT=... -DPEER=...
execute_process(COMMAND ${EXE} --width 256 --height 192 --block 16 --threads 4 --triangles 20000 --out ${OUT}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the example failed with ${rc}")
endif()
string(REGEX MATCH "hit=([0-9.]+) lit=([0-9.]+) shadow=([0-9.]+)" m "${out}")
if(NOT m)
  message(FATAL_ERROR "no pixel shares in the output")
endif()
set(hit ${CMAKE_MATCH_1})
set(lit ${CMAKE_MATCH_2})
set(shadow ${CMAKE_MATCH_3})
foreach(check "hit;0.5;0.72" "lit;0.4;0.6" "shadow;0.02;0.12")
  list(GET check 0 name)
  list(GET check 1 lo)
  list(GET check 2 hi)
  if(${name} LESS ${lo} OR ${name} GREATER ${hi})
    message(FATAL_ERROR "share of ${name} pixels ${${name}} outside [${lo}, ${hi}]")
  endif()
endforeach()
if(EXISTS ${PEER})
  file(SHA256 ${OUT} mine)
  file(SHA256 ${PEER} theirs)
  if(NOT mine STREQUAL theirs)
    message(FATAL_ERROR "the picture differs from the other target's (${PEER})")
  endif()
  message("identical to ${PEER}")
endif()
