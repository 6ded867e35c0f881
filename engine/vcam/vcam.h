#pragma once
// Public header of the virtual camera facility.

#include "engine/vcam/camera_brain.h"
#include "engine/vcam/camera_impulse.h"
#include "engine/vcam/register.h"
#include "engine/vcam/vcam_system.h"
#include "engine/vcam/virtual_camera.h"
