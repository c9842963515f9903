# Fuzz targets for the other parsers of the tree: skin files and packed skins, language files,
# config.dat, playlist.qpl, keys.dat, preset.eql, registry values, JPEG covers and the plug-in
# tables the host reads. Each is fuzz_NAME from NAME_fuzz.cpp; fuzz_make_seeds writes their
# seed corpora with the program's own encoders (scripts/fuzz.sh runs it).
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)

function(quorvane_parser_fuzzer name)
  add_executable(fuzz_${name} ${name}_fuzz.cpp)
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                                   ${PROJECT_SOURCE_DIR}/tests
                                                   ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(fuzz_${name} PRIVATE ${ARGN})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

quorvane_parser_fuzzer(skin quorvane_skin_file Qt6::Gui)
quorvane_parser_fuzzer(skinpack quorvane_skinsetup_core)
quorvane_parser_fuzzer(language quorvane_skin)
quorvane_parser_fuzzer(config quorvane_app)
quorvane_parser_fuzzer(playlist quorvane_playlist)
quorvane_parser_fuzzer(keys quorvane_keymap)
quorvane_parser_fuzzer(presets quorvane_plain_screens)
quorvane_parser_fuzzer(registry quorvane_reg_command quorvane_platform)
quorvane_parser_fuzzer(jpeg quorvane_skin)
quorvane_parser_fuzzer(plugintable quorvane_audio)

add_executable(fuzz_make_seeds make_seeds.cpp)
target_include_directories(fuzz_make_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(fuzz_make_seeds PRIVATE quorvane_app quorvane_keymap quorvane_plain_screens
                                              quorvane_skin_file quorvane_playlist ZLIB::ZLIB
                                              PkgConfig::JPEG GTest::gtest Qt6::Gui)
set_target_properties(fuzz_make_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
