# The shipped services object and test kit, with every type the program registers.
target_link_libraries(${target} PRIVATE wm_app game_flow)
target_compile_definitions(${target} PRIVATE WM_BENCH_ASSET_DIR="${CMAKE_SOURCE_DIR}/assets")
