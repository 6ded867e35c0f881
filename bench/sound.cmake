target_link_libraries(${target} PRIVATE drumo_sound wm_audio wm_core)
