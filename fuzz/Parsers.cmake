# Fuzz targets for the other parsers of the tree: skin files and packed skins, language files,
# config.dat, playlist.qpl, keys.dat, preset.eql, registry values, JPEG covers, the plug-in
# tables the host reads and the user's mimeapps.list. Each is fuzz_NAME from NAME_fuzz.cpp;
# fuzz_make_seeds writes their seed corpora with the program's own encoders (scripts/fuzz.sh
# runs it).
quorvane_fuzzer(skin LIBRARIES quorvane_skin_file Qt6::Gui)
quorvane_fuzzer(skinpack LIBRARIES quorvane_skinsetup_core)
quorvane_fuzzer(language LIBRARIES quorvane_skin)
quorvane_fuzzer(config LIBRARIES quorvane_app)
quorvane_fuzzer(playlist LIBRARIES quorvane_playlist)
quorvane_fuzzer(keys LIBRARIES quorvane_keymap)
quorvane_fuzzer(presets LIBRARIES quorvane_plain_screens)
quorvane_fuzzer(registry LIBRARIES quorvane_reg_command quorvane_platform)
quorvane_fuzzer(jpeg LIBRARIES quorvane_skin)
quorvane_fuzzer(plugintable LIBRARIES quorvane_audio)
quorvane_fuzzer(mimeapps LIBRARIES quorvane_associations)

if(NOT QUORVANE_FUZZ)
  return()
endif()
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)
add_executable(fuzz_make_seeds make_seeds.cpp)
target_include_directories(fuzz_make_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(fuzz_make_seeds PRIVATE quorvane_app quorvane_keymap quorvane_plain_screens
                                              quorvane_skin_file quorvane_playlist ZLIB::ZLIB
                                              PkgConfig::JPEG GTest::gtest Qt6::Gui)
set_target_properties(fuzz_make_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
