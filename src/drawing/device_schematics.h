#pragma once
// The schematic pictures of the external devices, drawn from the device table: the chip, its
// signal names and the IO line each one reaches, with the memory's and the dot matrix's byte
// groups. The build writes them as JPEG files into the picture folder.
#include "model/resources/devices.h"

#include <QImage>

QImage DrawSchematic(const DeviceInfo& device);
// The picture shown when a device's own picture is missing.
QImage DrawNoImage();
