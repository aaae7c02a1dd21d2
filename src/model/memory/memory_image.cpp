/*
 * Defines the zero-initialised MemorySize-byte array named MemoryImage.
 */
#include "model/memory/memory_image.h"

uint8_t MemoryImage[MemorySize]{};
