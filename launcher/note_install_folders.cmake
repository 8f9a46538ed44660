# Run by `cmake --install` before it puts anything in place: notes in KOTOBA_FOLDER_RECORD
# (install_folders.txt, beside install_manifest.txt) every folder of KOTOBA_INSTALL_FOLDERS
# that is not there yet, with each missing folder above it, so that the uninstall removes
# the folders this install makes and no other. Paths are noted as the manifest has them,
# without DESTDIR. A folder noted by an earlier install into the same prefix stays noted.
set(noted "")
if(EXISTS "${KOTOBA_FOLDER_RECORD}")
  file(STRINGS "${KOTOBA_FOLDER_RECORD}" earlier)
else()
  set(earlier "")
endif()
set(destinations "")
foreach(folder IN LISTS KOTOBA_INSTALL_FOLDERS)
  if(NOT IS_ABSOLUTE "${folder}")
    set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
  endif()
  cmake_path(NORMAL_PATH folder)
  string(REGEX REPLACE "(.)/$" "\\1" folder "${folder}")
  list(APPEND destinations "${folder}")
  while(NOT EXISTS "$ENV{DESTDIR}${folder}" AND NOT IS_SYMLINK "$ENV{DESTDIR}${folder}")
    list(APPEND noted "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
# An earlier install's folder is kept when it lies on the way to one of this install's:
# one into another prefix is not this install's to remove.
foreach(folder IN LISTS earlier)
  foreach(destination IN LISTS destinations)
    cmake_path(IS_PREFIX folder "${destination}" on_the_way)
    if(on_the_way)
      list(APPEND noted "${folder}")
      break()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES noted)
list(JOIN noted "\n" record)
file(WRITE "${KOTOBA_FOLDER_RECORD}" "${record}")
