#include "ui/raster_image.h"

#include <cstring>

namespace galaxy {

QImage ImageOf(const Raster& raster) {
  if (raster.IsNull()) return {};
  const QImage::Format format =
      raster.Format() == PixelFormat::Gray8 ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
  // The same layout, so Qt reads the raster's rows in place; copy() detaches the result from them.
  return QImage(raster.Row(0), raster.Width(), raster.Height(), raster.BytesPerLine(), format).copy();
}

Raster RasterOf(const QImage& image) {
  if (image.isNull()) return {};
  const bool gray = image.format() == QImage::Format_Grayscale8;
  const QImage source = gray ? image : image.convertToFormat(QImage::Format_RGB32);
  Raster raster(source.width(), source.height(), gray ? PixelFormat::Gray8 : PixelFormat::Rgb32);
  const std::size_t used = static_cast<std::size_t>(source.width()) * (gray ? 1 : 4);
  for (int y = 0; y < source.height(); ++y) std::memcpy(raster.Row(y), source.constScanLine(y), used);
  return raster;
}

}  // namespace galaxy
