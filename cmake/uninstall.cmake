# Removes what an installation put down, from the list it left:
#   DESTDIR=/staging cmake -DMANIFEST=build/installed_files.txt -P cmake/uninstall.cmake
# The list names the files as installed, without the DESTDIR (the same one
# as at the installation is given here). The directories the
# installation made for zentar alone go too, when they are empty; shared ones
# (bin, man1, bash-completion) stay.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "uninstall: no list of installed files at ${MANIFEST} (was make install run?)")
endif()
file(STRINGS "${MANIFEST}" files)
set(own_directories)
foreach(installed IN LISTS files)
  set(file "$ENV{DESTDIR}${installed}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
  get_filename_component(directory "${file}" DIRECTORY)
  get_filename_component(name "${directory}" NAME)
  if(name STREQUAL "zentar")
    list(APPEND own_directories "${directory}")
  endif()
endforeach()
list(REMOVE_DUPLICATES own_directories)
foreach(directory IN LISTS own_directories)
  file(GLOB left "${directory}/*")
  if(IS_DIRECTORY "${directory}" AND NOT left)
    file(REMOVE_RECURSE "${directory}")
  endif()
endforeach()
file(REMOVE "${MANIFEST}")
