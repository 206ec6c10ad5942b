# Writes the table of every export that include/zelt.h declares, for the
# calling-convention test: one line
#   ZELT_EXPORT(name)
# per prototype "ZELT_API <result> ZELT_CALL name(...);", in header order.
# The test derives each export's argument words from the prototype's own
# parameter types, so an export added to the header joins the check without
# edits.  Run as: cmake -DHEADER=<zelt.h> -DOUT=<file> -P export_table.cmake
file(READ ${HEADER} text)
# Comments could hold a prototype-like text; drop them first.
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
string(REGEX MATCHALL "ZELT_API[^;(]*ZELT_CALL[ \t\r\n]+[A-Za-z_][A-Za-z0-9_]*[ \t\r\n]*\\(" protos "${text}")
set(out "/* Generated from ${HEADER}; do not edit. */\n")
foreach(p ${protos})
  string(REGEX REPLACE ".*ZELT_CALL[ \t\r\n]+([A-Za-z_][A-Za-z0-9_]*).*" "\\1" name "${p}")
  string(APPEND out "ZELT_EXPORT(${name})\n")
endforeach()
# Rewrite only on change, so that the test rebuilds only when the header's
# exports change.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL out)
  file(WRITE ${OUT} "${out}")
endif()
