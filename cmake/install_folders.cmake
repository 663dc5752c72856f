# The folders an install makes, for the uninstall to remove once they are
# empty (uninstall.cmake.in). The install runs this twice: first, before
# anything is installed (quorvex_step "before"), to note which folders on the
# way to each destination (quorvex_destinations, relative to the prefix or
# absolute) are not there yet; last (quorvex_step "after"), to write those
# that are there now into the record beside the install's manifest in
# quorvex_build (install_folders.txt, or install_folders_COMPONENT.txt for
# the install of one component, as the manifest is named), deepest first.
# The record keeps the
# folders an earlier install into the same build's record made that are
# still there, so that installing again does not forget them.

if(quorvex_step STREQUAL "before")
  set(quorvex_missing_folders)
  foreach(destination IN LISTS quorvex_destinations)
    cmake_path(ABSOLUTE_PATH destination BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE OUTPUT_VARIABLE folder)
    set(folder "$ENV{DESTDIR}${folder}")
    # A trailing slash is no part of the folder's name.
    string(REGEX REPLACE "(.)/+$" "\\1" folder "${folder}")
    while(NOT IS_DIRECTORY "${folder}" AND NOT EXISTS "${folder}")
      list(APPEND quorvex_missing_folders "${folder}")
      cmake_path(GET folder PARENT_PATH parent)
      if(parent STREQUAL folder)
        break()
      endif()
      set(folder "${parent}")
    endwhile()
  endforeach()
  return()
endif()

if(CMAKE_INSTALL_COMPONENT)
  set(quorvex_record "${quorvex_build}/install_folders_${CMAKE_INSTALL_COMPONENT}.txt")
else()
  set(quorvex_record "${quorvex_build}/install_folders.txt")
endif()
set(made)
foreach(folder IN LISTS quorvex_missing_folders)
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    list(APPEND made "${folder}")
  endif()
endforeach()
if(EXISTS "${quorvex_record}")
  file(STRINGS "${quorvex_record}" earlier)
  foreach(folder IN LISTS earlier)
    if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
      list(APPEND made "${folder}")
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES made)
# A folder sorts after the folders it holds once the order is reversed.
list(SORT made ORDER DESCENDING)
list(JOIN made "\n" lines)
if(made)
  string(APPEND lines "\n")
endif()
file(WRITE "${quorvex_record}" "${lines}")
