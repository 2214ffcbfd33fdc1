# The CI builds (the sanitizer presets and scripts/clang-check.sh) set
# CMAKE_UNITY_BUILD: each library and test program is compiled in batches of
# sources, so the heavy headers are parsed once a batch instead of once a file.
# The developer build compiles file by file, so a missing include still shows
# there. A file whose file-local names clash with another file's in a batch is
# listed in cmake/unity-skip.txt (one path a line, from the source folder) and
# compiled on its own.
function(zov_unity_skip_listed)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  set(list_file ${CMAKE_SOURCE_DIR}/cmake/unity-skip.txt)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines)
  set(scopes ${CMAKE_SOURCE_DIR})
  if(ZOV_BUILD_TESTS)
    list(APPEND scopes ${CMAKE_SOURCE_DIR}/tests)
  endif()
  foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${line} DIRECTORY ${scopes}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# In a batch every source but the batch file counts as a header to g++, which
# then warns about each test fixture kept in an anonymous namespace; the
# developer build still gives that warning where it means something.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()
