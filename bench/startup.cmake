# The shipped program run as a child process, beside an empty offscreen frame of our own.
target_link_libraries(${target} PRIVATE wm_render)
target_compile_definitions(${target} PRIVATE WM_PROGRAM="$<TARGET_FILE:wobbelman>")
add_dependencies(${target} wobbelman)
