# `cmake --build BUILD --target uninstall`: removes exactly what the last `cmake --install`
# of BUILD put in place, the files of install_manifest.txt, then the folders it made
# (install_folders.txt) that are left empty, the deepest first. DESTDIR counts as it does
# for the install. Nothing else is touched: a file the user put beside ours, or into one of
# our folders, stays, and so does that folder.
set(manifest "${KOTOBA_BINARY_DIR}/install_manifest.txt")
set(folder_record "${KOTOBA_BINARY_DIR}/install_folders.txt")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "uninstall: ${manifest} is not there: nothing was installed from this build tree")
endif()

file(STRINGS "${manifest}" files)
foreach(file IN LISTS files)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      message(FATAL_ERROR "uninstall: cannot remove ${path}")
    endif()
  endif()
endforeach()

set(folders "")
if(EXISTS "${folder_record}")
  file(STRINGS "${folder_record}" folders)
endif()
# A folder sorts before the folders below it: reversed, each comes after them.
list(SORT folders)
list(REVERSE folders)
# A folder left (it holds something else) stays noted for the next uninstall.
set(kept "")
foreach(folder IN LISTS folders)
  set(path "$ENV{DESTDIR}${folder}")
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(GLOB left LIST_DIRECTORIES true "${path}/*" "${path}/.*")
    if(left)
      list(APPEND kept "${folder}")
    else()
      message(STATUS "Removing: ${path}/")
      file(REMOVE_RECURSE "${path}") # empty: nothing but the folder goes
    endif()
  endif()
endforeach()
if(EXISTS "${folder_record}")
  list(JOIN kept "\n" record)
  file(WRITE "${folder_record}" "${record}")
endif()
