# Tweens beside components that do the same interpolation by hand.
target_link_libraries(${target} PRIVATE wm_tween)
