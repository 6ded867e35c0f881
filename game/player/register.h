/*
 * Declares the call that registers the player component with the type registry.
 */
#pragma once

void RegisterGamePlayerTypes();
