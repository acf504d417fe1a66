#pragma once
// The bar lives with the platform's widgets, so the service windows use it too.
#include "platform/TopMaxScrollBar.h"
