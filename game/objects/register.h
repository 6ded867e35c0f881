#pragma once

/// Registers the level objects' component types for templates.
void RegisterGameObjectsTypes();
