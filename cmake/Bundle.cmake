# Assembles the game's bundle beside the executable (<build>/data): every file
# of data/ is copied, and string-table sources (*.strtab.txt) are compiled by
# the project's string-table compiler into binary tables (*.strtab).
set(ZOV_BUNDLE_DIR ${CMAKE_BINARY_DIR}/data)
file(GLOB_RECURSE bundle_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/data ${CMAKE_SOURCE_DIR}/data/*)
set(bundle_outputs "")
foreach(rel IN LISTS bundle_files)
  set(src ${CMAKE_SOURCE_DIR}/data/${rel})
  if(rel MATCHES "\\.strtab\\.txt$")
    string(REGEX REPLACE "\\.strtab\\.txt$" ".strtab" out_rel "${rel}")
    set(out ${ZOV_BUNDLE_DIR}/${out_rel})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ZOV_BUNDLE_DIR}
      COMMAND strtabc ${src} ${out}
      DEPENDS strtabc ${src}
      COMMENT "String table ${out_rel}" VERBATIM)
  else()
    set(out ${ZOV_BUNDLE_DIR}/${rel})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${out}
      DEPENDS ${src} VERBATIM)
  endif()
  list(APPEND bundle_outputs ${out})
endforeach()
add_custom_target(zov_bundle ALL DEPENDS ${bundle_outputs})
add_dependencies(zovrun2 zov_bundle)
