# Our physics layer beside raw Bullet, in one program.
target_link_libraries(${target} PRIVATE wm_physics PkgConfig::BULLET)
