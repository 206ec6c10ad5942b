# The pkg-config file of an install.  Its paths derive from the install
# folders: with relative folders the prefix is found from the file's own
# place (${pcfiledir} and as many ".." as the library folder has parts, plus
# one for pkgconfig/), so a staged (DESTDIR) or moved install stays valid;
# absolute folders are written as they stand.
#
# Included: zelt_configure_pc(template out prefix libdir includedir version).
# As a script: cmake -DTEMPLATE= -DOUT= -DPREFIX= -DLIBDIR= -DINCLUDEDIR=
#   -DVERSION= -P zelt_pc.cmake
function(zelt_configure_pc template out prefix libdir includedir version)
  if(IS_ABSOLUTE "${libdir}")
    set(ZELT_PC_PREFIX "${prefix}")
    set(ZELT_PC_LIBDIR "${libdir}")
  else()
    file(RELATIVE_PATH up "/root/${libdir}/pkgconfig" "/root")
    string(REGEX REPLACE "/$" "" up "${up}")
    set(ZELT_PC_PREFIX "\${pcfiledir}/${up}")
    set(ZELT_PC_LIBDIR "\${prefix}/${libdir}")
  endif()
  if(IS_ABSOLUTE "${includedir}")
    set(ZELT_PC_INCLUDEDIR "${includedir}")
  else()
    set(ZELT_PC_INCLUDEDIR "\${prefix}/${includedir}")
  endif()
  set(ZELT_PC_VERSION "${version}")
  configure_file(${template} ${out} @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  zelt_configure_pc(${TEMPLATE} ${OUT} "${PREFIX}" "${LIBDIR}" "${INCLUDEDIR}" "${VERSION}")
endif()
