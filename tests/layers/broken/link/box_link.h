#include "model/board/slots.h"
#include "ports/found_ports.h"
