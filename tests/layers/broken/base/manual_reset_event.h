#pragma once
#include <vector>
#include "manual_reset_event.h"
