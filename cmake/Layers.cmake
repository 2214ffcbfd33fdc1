# The code is built as libraries in layers. Each library is the sources of its
# folders (picked up by glob, so adding a file needs no CMake edit) and links
# PUBLIC only the libraries below it that it uses. Its include path holds its
# own folders (each folder with headers below them too, so files are included
# by their own name) and, through the links, those of the libraries below: a
# header of a higher layer is not reachable, and a call up the layers is a link
# error. tests/layers checks the same rule over the include lines.
# The ThreadSanitizer build checks the online client, whose worker shares state
# with the main thread through these libraries.
set(ZOV_THREAD_CHECKED_LAYERS engine framework signing online server)

function(zov_layer name)
  cmake_parse_arguments(L "" "" "DIRS;EXCLUDE;LINKS" ${ARGN})
  set(srcs "")
  set(inc_dirs "")
  foreach(dir IN LISTS L_DIRS)
    file(GLOB_RECURSE dir_srcs CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    file(GLOB_RECURSE dir_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND srcs ${dir_srcs})
    list(APPEND inc_dirs ${CMAKE_SOURCE_DIR}/${dir})
    foreach(header IN LISTS dir_headers)
      get_filename_component(header_dir ${header} DIRECTORY)
      list(APPEND inc_dirs ${header_dir})
    endforeach()
  endforeach()
  foreach(excluded IN LISTS L_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${excluded}/")
    list(FILTER inc_dirs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${excluded}(/|$)")
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  list(REMOVE_DUPLICATES inc_dirs)
  add_library(zov_${name} STATIC ${srcs})
  target_include_directories(zov_${name} PUBLIC ${inc_dirs})
  foreach(link IN LISTS L_LINKS)
    target_link_libraries(zov_${name} PUBLIC zov_${link})
  endforeach()
  target_link_libraries(zov_${name} PUBLIC zov_deps)
  # The libraries that the online client's worker never runs are built plain
  # and unoptimised in the ThreadSanitizer build.
  if(ZOV_SANITIZE_THREAD AND NOT name IN_LIST ZOV_THREAD_CHECKED_LAYERS)
    target_compile_options(zov_${name} PRIVATE -fno-sanitize=thread -O0 -g0)
  endif()
  # One line per library for the include check: name|folders|excluded|links.
  string(REPLACE ";" "," dirs_text "${L_DIRS}")
  string(REPLACE ";" "," exclude_text "${L_EXCLUDE}")
  string(REPLACE ";" "," links_text "${L_LINKS}")
  set_property(GLOBAL APPEND_STRING PROPERTY ZOV_LAYER_TABLE "${name}|${dirs_text}|${exclude_text}|${links_text}\n")
endfunction()

# Writes the table that the include check reads.
function(zov_write_layer_table)
  get_property(table GLOBAL PROPERTY ZOV_LAYER_TABLE)
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${table}")
endfunction()
