#include "ui/board/board_diagram.h"
