#include "link/box_link.h"
