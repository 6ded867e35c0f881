target_link_libraries(${target} PRIVATE game_objects)
target_compile_definitions(${target} PRIVATE WM_ASSET_DIR="${WM_ASSET_DIR}")
