#include "ui/board/board_diagram.h"
#include "link/box_link.h"
