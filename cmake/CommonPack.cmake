# The common pack (<bundle>/qlcmn.pak): the files every phase of the game
# reads by their bare names, raw-deflated into one archive that the game
# mounts first in its search paths and reads through the streaming pack
# driver: the renderer's and the UI's shaders and the menu scripts. The
# bundle folders keep their copies too, for anything that mounts only the
# bundle folder.
set(common_pack_stage ${CMAKE_BINARY_DIR}/common_pack)
set(common_pack_out ${ZOV_BUNDLE_DIR}/qlcmn.pak)
file(GLOB common_pack_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/data/shaders/daxonshaders/*
  ${CMAKE_SOURCE_DIR}/data/ui/shaders/*
  ${CMAKE_SOURCE_DIR}/data/scripts/*.lua)
add_custom_command(OUTPUT ${common_pack_out}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${common_pack_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${common_pack_stage}/shaders ${common_pack_stage}/ui
    ${common_pack_stage}/scripts ${ZOV_BUNDLE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data/shaders ${common_pack_stage}/shaders
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data/ui/shaders ${common_pack_stage}/ui/shaders
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data/scripts ${common_pack_stage}/scripts
  COMMAND zovpack ${common_pack_stage} ${common_pack_out}
  DEPENDS zovpack ${common_pack_sources}
  COMMENT "Common pack qlcmn.pak" VERBATIM)
add_custom_target(zov_common_pack DEPENDS ${common_pack_out})
add_dependencies(zov_bundle zov_common_pack)
