target_link_libraries(${target} PRIVATE wm_slice)
