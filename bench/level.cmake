# The whole game headless, beside raw Bullet and the wall clock.
target_link_libraries(${target} PRIVATE wm_app PkgConfig::BULLET)
target_compile_definitions(${target} PRIVATE WM_ASSET_DIR="${WM_ASSET_DIR}")
