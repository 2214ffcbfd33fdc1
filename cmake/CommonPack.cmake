# The common pack (<bundle>/qlcmn.pak): the files every phase of the game
# reads by their bare names, raw-deflated into one archive that the game
# mounts first in its search paths and reads through the streaming pack
# driver: the renderer's and the UI's shaders and the menu scripts (the
# folders ZOV_COMMON_PACK_FOLDERS of data/, which cmake/Bundle.cmake does not
# copy). Copies of those folders left in the bundle by an older build are
# removed, so that nothing reads them past the pack.
set(common_pack_stage ${CMAKE_BINARY_DIR}/common_pack)
set(common_pack_out ${ZOV_BUNDLE_DIR}/qlcmn.pak)
set(common_pack_sources "")
set(common_pack_commands "")
foreach(folder IN LISTS ZOV_COMMON_PACK_FOLDERS)
  file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/${folder}/*)
  list(APPEND common_pack_sources ${folder_sources})
  list(APPEND common_pack_commands
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data/${folder} ${common_pack_stage}/${folder}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZOV_BUNDLE_DIR}/${folder})
endforeach()
add_custom_command(OUTPUT ${common_pack_out}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${common_pack_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${common_pack_stage} ${ZOV_BUNDLE_DIR}
  ${common_pack_commands}
  COMMAND zovpack ${common_pack_stage} ${common_pack_out}
  DEPENDS zovpack ${common_pack_sources} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Common pack qlcmn.pak" VERBATIM)
add_custom_target(zov_common_pack DEPENDS ${common_pack_out})
add_dependencies(zov_bundle zov_common_pack)
