#pragma once
// The folder lookups moved to platform/; this name stays until the main window's
// sources include platform/UserFolders.h themselves.
#include "platform/UserFolders.h"
