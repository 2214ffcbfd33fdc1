# Each area folder is one static library. Sources are picked up by glob so that
# adding a file needs no CMake edit. Areas may call each other (the linker sees
# them as one rescanned group through zov_all), and every area's folder is on the
# include path.
set(ZOV_AREA_TARGETS "" CACHE INTERNAL "")
set(ZOV_THREAD_CHECKED_AREAS foundation data framework platform online social)
add_library(zov_includes INTERFACE)
target_link_libraries(zov_includes INTERFACE zov_deps)

function(zov_area name dir)
  # The area folder and each folder below it are on the include path, so a file is
  # included by its own name wherever it lies in the area.
  target_include_directories(zov_includes INTERFACE ${CMAKE_SOURCE_DIR}/${dir})
  file(GLOB_RECURSE sub_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*/*.h)
  set(sub_dirs "")
  foreach(header IN LISTS sub_headers)
    get_filename_component(sub_dir ${header} DIRECTORY)
    list(APPEND sub_dirs ${sub_dir})
  endforeach()
  list(REMOVE_DUPLICATES sub_dirs)
  if(sub_dirs)
    target_include_directories(zov_includes INTERFACE ${sub_dirs})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    add_library(zov_${name} STATIC ${srcs})
    target_link_libraries(zov_${name} PUBLIC zov_includes)
    # The ThreadSanitizer build checks the online client, whose worker shares
    # state with the main thread through these areas; the areas that only the
    # main thread runs are built plain and unoptimised there, which keeps that
    # build short (the test links them but they never run on the worker).
    if(ZOV_SANITIZE_THREAD AND NOT name IN_LIST ZOV_THREAD_CHECKED_AREAS)
      target_compile_options(zov_${name} PRIVATE -fno-sanitize=thread -O0 -g0)
    endif()
    set(ZOV_AREA_TARGETS ${ZOV_AREA_TARGETS} zov_${name} CACHE INTERNAL "")
  endif()
endfunction()

function(zov_finish_areas)
  add_library(zov_all INTERFACE)
  string(REPLACE ";" "," group "${ZOV_AREA_TARGETS}")
  target_link_libraries(zov_all INTERFACE zov_includes "$<LINK_GROUP:RESCAN,${group}>" zov_deps)
endfunction()
