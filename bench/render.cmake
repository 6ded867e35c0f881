# The reference frame: the shipped game scene, with every engine and game type and the shipped
# assets.
target_link_libraries(${target} PRIVATE wm_app game_flow)
target_compile_definitions(${target} PRIVATE WM_BENCH_ASSET_DIR="${CMAKE_SOURCE_DIR}/assets")
