#pragma once

#include "PermissionState.h"

// One-letter names of the permission states, for tables of layers and records.
inline constexpr PermissionState::Value D = PermissionState::Denied;
inline constexpr PermissionState::Value G = PermissionState::Granted;
inline constexpr PermissionState::Value I = PermissionState::Inherited;
