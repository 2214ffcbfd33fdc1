# Assembles the game's bundle beside the executable (<build>/data): every file
# of data/ is copied, string-table sources (*.strtab.txt) are compiled by the
# project's string-table compiler into binary tables (*.strtab), and sound
# bank lists (*.fsb.txt: one "<entry>=<source>" a line, '#' starts a comment)
# are packed by the bank tool into sound banks (*.fsb); a source is a WAVE file
# beside the list or a generated tone ("tone:..."); interface pictures
# (*.png.art: the name of a picture the art tool draws) become PNG files, or
# PVRTC-compressed PVR files (*.pvr.art) through the texture tool.
# Popup definitions sources (*.pdef.txt) are compiled by the popup tool into
# popup definitions images (*.pdef).
# Credits sources (*.credits.txt) are compiled by the credits tool into the
# credits data the credits screen scrolls (*.credits).
# Font descriptions (*.font.txt) are rendered by the font tool from a system
# font into a font image (<stem>.fnt) and its luminance atlas (<stem>_0.png).
# The folders of the common pack (cmake/CommonPack.cmake) are packed, not
# copied: their files exist in the bundle only inside "qlcmn.pak".
# Every command makes its output's own folder first: the tools write into it
# and do not create it, and generators such as Unix Makefiles may run them
# before anything else has made that folder.
set(ZOV_BUNDLE_DIR ${CMAKE_BINARY_DIR}/data)
# One source compiled by a tool of the project into one bundle file
# (<tool> <source> <output>); sets out to the output's path.
function(zov_bundle_compile tool src out_rel what)
  set(file ${ZOV_BUNDLE_DIR}/${out_rel})
  get_filename_component(dir ${file} DIRECTORY)
  add_custom_command(OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${tool} ${src} ${file}
    DEPENDS ${tool} ${src}
    COMMENT "${what} ${out_rel}" VERBATIM)
  set(out ${file} PARENT_SCOPE)
endfunction()
set(ZOV_COMMON_PACK_FOLDERS shaders ui/shaders scripts)
file(GLOB_RECURSE bundle_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/data ${CMAKE_SOURCE_DIR}/data/*)
foreach(folder IN LISTS ZOV_COMMON_PACK_FOLDERS)
  list(FILTER bundle_files EXCLUDE REGEX "^${folder}/")
endforeach()
set(bundle_outputs "")
foreach(rel IN LISTS bundle_files)
  set(src ${CMAKE_SOURCE_DIR}/data/${rel})
  if(rel MATCHES "\\.strtab\\.txt$")
    string(REGEX REPLACE "\\.strtab\\.txt$" ".strtab" out_rel "${rel}")
    zov_bundle_compile(strtabc ${src} ${out_rel} "String table")
  elseif(rel MATCHES "\\.pdef\\.txt$")
    string(REGEX REPLACE "\\.txt$" "" out_rel "${rel}")
    zov_bundle_compile(zovpopups ${src} ${out_rel} "Popup definitions")
  elseif(rel MATCHES "\\.credits\\.txt$")
    string(REGEX REPLACE "\\.txt$" "" out_rel "${rel}")
    zov_bundle_compile(zovcredits ${src} ${out_rel} "Credits")
  elseif(rel MATCHES "\\.png\\.art$")
    string(REGEX REPLACE "\\.art$" "" out_rel "${rel}")
    zov_bundle_compile(zovart ${src} ${out_rel} "Picture")
  elseif(rel MATCHES "\\.pvr\\.art$")
    string(REGEX REPLACE "\\.pvr\\.art$" "" stem_rel "${rel}")
    set(picture ${CMAKE_BINARY_DIR}/pictures/${stem_rel}.png)
    set(out ${ZOV_BUNDLE_DIR}/${stem_rel}.pvr)
    get_filename_component(picture_dir ${picture} DIRECTORY)
    get_filename_component(out_dir ${out} DIRECTORY)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${picture_dir} ${out_dir}
      COMMAND zovart ${src} ${picture}
      COMMAND zovpvr --pvrtc ${picture} ${out}
      DEPENDS zovart zovpvr ${src}
      COMMENT "Compressed picture ${stem_rel}.pvr" VERBATIM)
  elseif(rel MATCHES "\\.fsb\\.txt$")
    string(REGEX REPLACE "\\.txt$" "" out_rel "${rel}")
    set(out ${ZOV_BUNDLE_DIR}/${out_rel})
    get_filename_component(out_dir ${out} DIRECTORY)
    get_filename_component(list_dir ${src} DIRECTORY)
    # The entries become the tool's arguments: editing the list reconfigures.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    file(STRINGS ${src} lines)
    set(bank_args "")
    set(bank_deps "")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      if(line STREQUAL "" OR line MATCHES "^#")
        continue()
      endif()
      if(NOT line MATCHES "^([^=]+)=(.+)$")
        message(FATAL_ERROR "${rel}: expected <entry>=<source>, got '${line}'")
      endif()
      set(entry ${CMAKE_MATCH_1})
      set(source ${CMAKE_MATCH_2})
      if(NOT source MATCHES "^(tone|song|sfx):")
        set(source ${list_dir}/${source})
        list(APPEND bank_deps ${source})
      endif()
      list(APPEND bank_args "${entry}=${source}")
    endforeach()
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND zovsndbank ${out} ${bank_args}
      DEPENDS zovsndbank ${src} ${bank_deps}
      COMMENT "Sound bank ${out_rel}" VERBATIM)
  elseif(rel MATCHES "\\.font\\.txt$")
    string(REGEX REPLACE "\\.font\\.txt$" "" stem_rel "${rel}")
    set(out ${ZOV_BUNDLE_DIR}/${stem_rel}.fnt)
    get_filename_component(out_dir ${out} DIRECTORY)
    get_filename_component(desc_dir ${src} DIRECTORY)
    # The strings it draws its characters from are inputs too.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    file(STRINGS ${src} font_lines REGEX "^strings=")
    set(font_deps "")
    foreach(line IN LISTS font_lines)
      string(REGEX REPLACE "^strings=" "" strings_rel "${line}")
      list(APPEND font_deps ${desc_dir}/${strings_rel})
    endforeach()
    add_custom_command(OUTPUT ${out} ${ZOV_BUNDLE_DIR}/${stem_rel}_0.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND zovfont ${src} ${out_dir}
      DEPENDS zovfont ${src} ${font_deps}
      COMMENT "Font ${stem_rel}" VERBATIM)
    list(APPEND bundle_outputs ${ZOV_BUNDLE_DIR}/${stem_rel}_0.png)
  else()
    set(out ${ZOV_BUNDLE_DIR}/${rel})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${out}
      DEPENDS ${src} VERBATIM)
  endif()
  list(APPEND bundle_outputs ${out})
  # Spline files (splines/*.xml, XDS text) also get their binary twin (.xds),
  # written beside the copy by the spline tool (tools/zovspline.cpp).
  if(rel MATCHES "^splines/.*\\.xml$")
    string(REGEX REPLACE "\\.xml$" ".xds" xds_rel "${rel}")
    add_custom_command(OUTPUT ${ZOV_BUNDLE_DIR}/${xds_rel}
      COMMAND zovspline ${ZOV_BUNDLE_DIR} ${xds_rel}
      DEPENDS zovspline ${out}
      COMMENT "Spline binary twin ${xds_rel}" VERBATIM)
    list(APPEND bundle_outputs ${ZOV_BUNDLE_DIR}/${xds_rel})
  endif()
endforeach()
add_custom_target(zov_bundle ALL DEPENDS ${bundle_outputs})
add_dependencies(zovrun2 zov_bundle)

# Level data: the section table, each world's platform collision files and
# the pieces' models come from the level tool's piece library
# (tools/zovlevels.cpp).
set(level_outputs ${ZOV_BUNDLE_DIR}/levels/level_sections.xml)
foreach(env IN ITEMS env_01 env_02 env_03)
  foreach(piece IN ITEMS 01 03 05 06 09 11 13 16 17 20 23 24 28 29 30 32 33 35 37 39 41 49 53 59 60 61 62
                         cave_01 cave_02 cave_03 cave_01_entrance cave_02_entrance cave_03_entrance
                         dashable_01 menu tutorial tutorial_small)
    list(APPEND level_outputs ${ZOV_BUNDLE_DIR}/environments/${env}_platforms/platform_${piece}.dae.xml)
  endforeach()
endforeach()
foreach(world IN ITEMS 01:sky 02:ice 03:lava)
  string(REPLACE ":" ";" world ${world})
  list(GET world 0 number)
  list(GET world 1 short)
  foreach(piece IN ITEMS 01 03 05 06 09 11 13 16 17 20 23 24 28 29 30 32 33 35 37 39 41 49 53 59 60 61 62
                         cave_01 cave_02 cave_03 cave_01_entrance cave_02_entrance cave_03_entrance
                         dashable_01 menu tutorial tutorial_small)
    list(APPEND level_outputs ${ZOV_BUNDLE_DIR}/environments/env_${number}/platform_${piece}_${short}.gry)
  endforeach()
endforeach()
add_custom_command(OUTPUT ${level_outputs}
  COMMAND zovlevels ${ZOV_BUNDLE_DIR}
  DEPENDS zovlevels
  COMMENT "Level sections and platform collision files" VERBATIM)
add_custom_target(zov_levels DEPENDS ${level_outputs})
add_dependencies(zov_bundle zov_levels)

# The unicorn's part models and animation data, the game's and the UI's camera
# models and the effect models come from the unicorn tool (tools/zovunicorn.cpp); two
# effect files stand for the effect table's models here.
set(unicorn_outputs
  ${ZOV_BUNDLE_DIR}/characters/animation/unicorn_animation_defanim.bin
  ${ZOV_BUNDLE_DIR}/effects/trails/trail_01/trail_01_customisation_defanim.bin
  ${ZOV_BUNDLE_DIR}/characters/unicorn/wings_crystal
  ${ZOV_BUNDLE_DIR}/game_camera ${ZOV_BUNDLE_DIR}/menu_camera
  ${ZOV_BUNDLE_DIR}/menu_camera_animation ${ZOV_BUNDLE_DIR}/menu_camera_animation_defanim
  ${ZOV_BUNDLE_DIR}/dash_effect_camp ${ZOV_BUNDLE_DIR}/score_sparkles_defanim
  ${ZOV_BUNDLE_DIR}/ui_camera ${ZOV_BUNDLE_DIR}/ui/cameras/ui_camera.bin)
foreach(part IN ITEMS body horn mane trail)
  foreach(look IN ITEMS camp metal crystal)
    list(APPEND unicorn_outputs ${ZOV_BUNDLE_DIR}/characters/unicorn/${part}_${look})
  endforeach()
endforeach()
foreach(look IN ITEMS camp metal crystal)
  list(APPEND unicorn_outputs ${ZOV_BUNDLE_DIR}/trail_particles_${look})
endforeach()
add_custom_command(OUTPUT ${unicorn_outputs}
  COMMAND zovunicorn ${ZOV_BUNDLE_DIR}
  DEPENDS zovunicorn
  COMMENT "Unicorn models, animation data, camera and effect models" VERBATIM)
add_custom_target(zov_unicorn DEPENDS ${unicorn_outputs})
add_dependencies(zov_bundle zov_unicorn)

# The giants, their beams, the eruptors, the environments, the background
# layers and the creatures of every world come from the scenery tool
# (tools/zovscenery.cpp); a few of its files stand for all of them here.
set(scenery_outputs
  ${ZOV_BUNDLE_DIR}/giant_beam_01_warning ${ZOV_BUNDLE_DIR}/giant_beam_01_fire_defanim
  ${ZOV_BUNDLE_DIR}/environments/env_03_low/bg_camera.bin)
foreach(world IN ITEMS sky ice lava)
  list(APPEND scenery_outputs ${ZOV_BUNDLE_DIR}/giant_${world}_large_defanim
                              ${ZOV_BUNDLE_DIR}/bg_layer_03_${world} ${ZOV_BUNDLE_DIR}/seahorse_${world}_defanim)
endforeach()
add_custom_command(OUTPUT ${scenery_outputs}
  COMMAND zovscenery ${ZOV_BUNDLE_DIR}
  DEPENDS zovscenery
  COMMENT "Giants, beams, eruptors, backgrounds and creatures" VERBATIM)
add_custom_target(zov_scenery DEPENDS ${scenery_outputs})
add_dependencies(zov_bundle zov_scenery)

# The level objects, the main menu's props and the screen transitions come
# from the props tool (tools/zovprops.cpp).
set(props_outputs
  ${ZOV_BUNDLE_DIR}/prop_fairy ${ZOV_BUNDLE_DIR}/prop_crystal_blue ${ZOV_BUNDLE_DIR}/prop_premium_currency
  ${ZOV_BUNDLE_DIR}/coin_effect_trail ${ZOV_BUNDLE_DIR}/starry_sky ${ZOV_BUNDLE_DIR}/tron_background
  ${ZOV_BUNDLE_DIR}/game_intro ${ZOV_BUNDLE_DIR}/death_transitions_in ${ZOV_BUNDLE_DIR}/death_transitions_out
  ${ZOV_BUNDLE_DIR}/score_lightning ${ZOV_BUNDLE_DIR}/score_lightning_defanim)
foreach(look IN ITEMS camp metal)
  list(APPEND props_outputs ${ZOV_BUNDLE_DIR}/prop_hoop_${look} ${ZOV_BUNDLE_DIR}/prop_barrier_${look})
endforeach()
foreach(world IN ITEMS sky ice lava)
  list(APPEND props_outputs ${ZOV_BUNDLE_DIR}/prop_star_${world} ${ZOV_BUNDLE_DIR}/prop_star_${world}_overhanging
                            ${ZOV_BUNDLE_DIR}/main_menu_logo_${world} ${ZOV_BUNDLE_DIR}/change_world_${world}
                            ${ZOV_BUNDLE_DIR}/transition_${world})
endforeach()
add_custom_command(OUTPUT ${props_outputs}
  COMMAND zovprops ${ZOV_BUNDLE_DIR}
  DEPENDS zovprops
  COMMENT "Level objects, menu props and screen transitions" VERBATIM)
add_custom_target(zov_props DEPENDS ${props_outputs})
add_dependencies(zov_bundle zov_props)
