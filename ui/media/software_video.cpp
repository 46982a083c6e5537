/*
 * Makes widget windows paint by raster through one static, application-wide attribute.
 */
#include "software_video.h"

#include <QCoreApplication>

void PaintVideoInSoftware() { QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets); }
