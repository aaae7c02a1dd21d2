/*
 * Defines the zeroed sample buffer; the count starts at one page.
 */
#include "analyser/sample_store.h"

uint8_t LASamples[LASamplesSize]{};
int32_t LASampleCount = LAPageSize;
