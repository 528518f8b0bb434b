#pragma once
// The views' rasters and Qt's images, for the windows: the Galaxy picture is drawn into a QImage
// and saved through the views' PNG writer, and the tests compare the two kinds of picture.
#include <QImage>

#include "views/raster.h"

namespace galaxy {

/// A copy of the raster as a QImage of the same layout: Format_RGB32 or Format_Grayscale8. The
/// null raster gives the null image.
QImage ImageOf(const Raster& raster);

/// A copy of the image as a raster: Format_Grayscale8 stays gray, every other format becomes
/// Rgb32 by Qt's own conversion to Format_RGB32. The null image gives the null raster.
Raster RasterOf(const QImage& image);

}  // namespace galaxy
