# The program's registration connects the pieces' meshes and the character's velocity.
target_link_libraries(${target} PRIVATE wm_app game_objects)
target_compile_definitions(${target} PRIVATE WM_ASSET_DIR="${WM_ASSET_DIR}")
