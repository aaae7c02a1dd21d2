#include "model/resources/devices.h"
