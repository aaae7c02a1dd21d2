#include "model/board/slots.h"
