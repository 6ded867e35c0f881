#pragma once

/// Registers the game flow's types: its key set as the services' AdKeys subclass.
void RegisterGameFlowTypes();
