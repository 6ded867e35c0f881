#pragma once
// Public header of the platform SDKs: ad network, attribution, analytics, review flow,
// reachability, vibration, their local stand-ins and settings, and the per-frame pump.

#include "engine/platform/ad_network.h"
#include "engine/platform/analytics_sdk.h"
#include "engine/platform/attribution.h"
#include "engine/platform/device.h"
#include "engine/platform/sdk.h"
#include "engine/platform/sdk_callbacks.h"
#include "engine/platform/sdk_journal.h"
#include "engine/platform/services_settings.h"
