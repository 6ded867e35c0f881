/*
 * Declares the one call that registers the character's component types.
 */
#pragma once

void RegisterGameCharacterTypes();
