# The launcher and the install: `cmake --install BUILD --prefix P` gives
#   P/bin/kotoba                       the one command (talk is a standard Unix name)
#   P/bin/kotoba-memory                her memory looked into, checked, exported, imported
#   P/libexec/kotoba/talk, seeddict    the programs, under their own names
#   P/share/kotoba/JYOGAI.TNG          the shipped exclusion list
#   P/share/man/man6/*.6, man1/*.1     the manual pages
# and `cmake --build BUILD --target uninstall` removes them again.
include(GNUInstallDirs)
set(KOTOBA_LAUNCHER_SOURCE ${CMAKE_SOURCE_DIR}/launcher/kotoba.in)

# The launcher is made twice from one template. Its folders are shell words: the build
# tree's are absolute, the installed one finds its own beside itself, so the prefix can
# be chosen at install time (--prefix) or moved later. `memory_tool` is kotoba-memory,
# which tells the launcher the console's encoding.
function(kotoba_launcher output programs memory_tool data checkout_memory)
  set(KOTOBA_PROGRAM_DIR "${programs}")
  set(KOTOBA_MEMORY_TOOL "${memory_tool}")
  set(KOTOBA_SHIPPED_EXCLUSIONS "${data}/JYOGAI.TNG") # what install(FILES data/JYOGAI.TNG) puts there
  set(KOTOBA_CHECKOUT_MEMORY "${checkout_memory}")
  configure_file(${KOTOBA_LAUNCHER_SOURCE} ${output} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endfunction()

# scripts/talk: the programs and kotoba-memory where they are built, and the memory/
# that an older scripts/talk left in the checkout, to be copied from.
kotoba_launcher(${CMAKE_BINARY_DIR}/kotoba "'${CMAKE_BINARY_DIR}'"
                "'${CMAKE_BINARY_DIR}/kotoba-memory'" "'${CMAKE_SOURCE_DIR}/data'"
                "'${CMAKE_SOURCE_DIR}/memory'")

file(RELATIVE_PATH KOTOBA_BIN_TO_PROGRAMS ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/kotoba)
file(RELATIVE_PATH KOTOBA_BIN_TO_MEMORY_TOOL ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_BINDIR}/kotoba-memory)
file(RELATIVE_PATH KOTOBA_BIN_TO_DATA ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/kotoba)
kotoba_launcher(${CMAKE_BINARY_DIR}/installed/kotoba "\"$here/${KOTOBA_BIN_TO_PROGRAMS}\""
                "\"$here/${KOTOBA_BIN_TO_MEMORY_TOOL}\"" "\"$here/${KOTOBA_BIN_TO_DATA}\"" "''")

# `--target uninstall` undoes the last install from this tree: the files of
# install_manifest.txt and the folders noted before the install made them.
set(KOTOBA_INSTALL_FOLDERS ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBEXECDIR}/kotoba
    ${CMAKE_INSTALL_DATADIR}/kotoba ${CMAKE_INSTALL_MANDIR}/man6 ${CMAKE_INSTALL_MANDIR}/man1)
install(CODE "set(KOTOBA_INSTALL_FOLDERS \"${KOTOBA_INSTALL_FOLDERS}\")
set(KOTOBA_FOLDER_RECORD \"${CMAKE_BINARY_DIR}/install_folders.txt\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/launcher/note_install_folders.cmake)
add_custom_target(uninstall
                  COMMAND ${CMAKE_COMMAND} -DKOTOBA_BINARY_DIR=${CMAKE_BINARY_DIR}
                          -P ${CMAKE_SOURCE_DIR}/launcher/uninstall.cmake
                  COMMENT "Removing what cmake --install put in place" VERBATIM)

install(TARGETS talk seeddict RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kotoba)
install(FILES data/JYOGAI.TNG DESTINATION ${CMAKE_INSTALL_DATADIR}/kotoba)
install(FILES man/kotoba.6 man/talk.6 man/seeddict.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES man/kotoba-memory.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(PROGRAMS ${CMAKE_BINARY_DIR}/installed/kotoba DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kotoba-memory RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
