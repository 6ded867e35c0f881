#pragma once

/// Registers the game's UI components and assets for templates.
void RegisterGameUiTypes();
