# The sandbox store's content folder (<bundle>/sandbox/content): what its
# products download, served through the store's downloader from "bundle:"
# addresses.
#   store_<product>.pak  a product's store art (its icon), drawn by the art tool
#                        (coin_promo_1 is an offer of the server's product list);
#   music_<track>.pak    a track's resource set and sound bank (synthesised by
#                        the sound-bank tool); its audio project ships in audio/.
# Packs are stored uncompressed and reproducible, so the catalogue can carry
# each track pack's MD5.
set(ZOV_STORE_CONTENT ${ZOV_BUNDLE_DIR}/sandbox/content)
set(ZOV_STORE_STAGE ${CMAKE_BINARY_DIR}/store_content)
set(store_content_outputs "")

foreach(entry IN ITEMS coin_pack_1:icon_coins coin_pack_2:icon_coins coin_pack_3:icon_coins
                       coin_pack_4:icon_coins coin_promo_1:icon_coins premium_coin_pack_1:icon_gems
                       premium_coin_pack_2:icon_gems premium_coin_pack_3:icon_gems
                       coin_doubler:icon_coins feature_fourth_wish:icon_feature lavaworld:icon_world)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 product)
  list(GET entry 1 picture)
  set(stage ${ZOV_STORE_STAGE}/store_${product})
  set(out ${ZOV_STORE_CONTENT}/store_${product}.pak)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage} ${ZOV_STORE_CONTENT}
    COMMAND ${CMAKE_COMMAND} -E echo ${picture} > ${stage}.art
    COMMAND zovart ${stage}.art ${stage}/icon.png
    COMMAND zovpack --store ${stage} ${out}
    DEPENDS zovart zovpack
    COMMENT "Store art of ${product}" VERBATIM)
  list(APPEND store_content_outputs ${out})
endforeach()

foreach(track IN ITEMS sky_01 sky_03 sky_04 ice_02 ice_03 lava_01 lava_02)
  set(src ${CMAKE_SOURCE_DIR}/data/sandbox/tracks/${track})
  set(stage ${ZOV_STORE_STAGE}/music_${track})
  set(out ${ZOV_STORE_CONTENT}/music_${track}.pak)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage} ${ZOV_STORE_CONTENT}
    COMMAND ${CMAKE_COMMAND} -E copy ${src}/track.xml ${stage}
    COMMAND zovsndbank ${stage}/zov2music_${track}.fsb game=song:${track}:game
    COMMAND zovpack --store ${stage} ${out}
    DEPENDS zovsndbank zovpack ${src}/track.xml
    COMMENT "Music pack ${track}" VERBATIM)
  list(APPEND store_content_outputs ${out})
endforeach()

add_custom_target(zov_store_content DEPENDS ${store_content_outputs})
add_dependencies(zov_bundle zov_store_content)
