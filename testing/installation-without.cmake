cmake_minimum_required(VERSION 3.20)
# An installation that lacks some libraries: FOLDER gets a hard link to (or
# a copy of) every library in LIBRARIES except the files named in LEAVE_OUT
# (names separated by commas). A test program run with the folder first on
# its library path loads its libraries from there, and finds no file for
# the ones left out.
string(REPLACE "," ";" leave_out "${LEAVE_OUT}")
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
file(GLOB libraries "${LIBRARIES}/*.so*")
foreach(library IN LISTS libraries)
  get_filename_component(name "${library}" NAME)
  if(NOT name IN_LIST leave_out)
    file(CREATE_LINK "${library}" "${FOLDER}/${name}" COPY_ON_ERROR)
  endif()
endforeach()
