# Runs at the end of a portable installation, inside the installation: the installer host
# calls the folder's setup library, which unpacks the skin made for the screen. When the library
# asks for the installation to be undone (its probe cannot run), the files this installation
# copied are removed again, with the folders that held nothing else; the folder itself stays.

set(quorvane_folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
message(STATUS "Setting up: ${quorvane_folder}")
execute_process(COMMAND "${quorvane_folder}/quorvane-setup" install "${quorvane_folder}"
                RESULT_VARIABLE quorvane_setup)

# A path without "." parts and without a trailing '/'.
function(quorvane_plain_path path result)
  cmake_path(NORMAL_PATH path)
  string(REGEX REPLACE "(.)/+$" "\\1" path "${path}")
  set(${result} "${path}" PARENT_SCOPE)
endfunction()

if(quorvane_setup EQUAL 1)
  file(REMOVE ${CMAKE_INSTALL_MANIFEST_FILES})
  quorvane_plain_path("${quorvane_folder}" quorvane_root)
  foreach(quorvane_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    cmake_path(GET quorvane_file PARENT_PATH quorvane_parent)
    quorvane_plain_path("${quorvane_parent}" quorvane_parent)
    file(GLOB quorvane_left "${quorvane_parent}/*")
    if(NOT quorvane_left AND NOT quorvane_parent STREQUAL quorvane_root)
      file(REMOVE_RECURSE "${quorvane_parent}")
    endif()
  endforeach()
  message(FATAL_ERROR "The setup could not measure the screen: the installation in "
                      "${quorvane_folder} was undone.")
elseif(NOT quorvane_setup EQUAL 0)
  message(FATAL_ERROR "The setup of ${quorvane_folder} failed (${quorvane_setup}).")
endif()
if(EXISTS "${quorvane_folder}/skins/default.sk2")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${quorvane_folder}/skins/default.sk2")
endif()
