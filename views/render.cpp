#include "views/render.h"

#include <QBuffer>
#include <QByteArray>
#include <string_view>

#include "files/text_file.h"
#include "views/pixel_rule.h"

namespace galaxy {
namespace {

// Clears the picture, then lights single pixels white by the Galaxy picture's rule.
class WhitePoints {
 public:
  explicit WhitePoints(QImage& picture) {
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_Grayscale8)
      picture = QImage(picture.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    bits_ = picture.bits();
    bytesPerLine_ = picture.bytesPerLine();
    gray_ = picture.format() == QImage::Format_Grayscale8;
    width_ = static_cast<float>(picture.width());
    height_ = static_cast<float>(picture.height());
  }
  void operator()(float x, float y) const {
    if (!LightsPixel(x, y, width_, height_)) return;
    uchar* line = bits_ + static_cast<qsizetype>(static_cast<int>(y)) * bytesPerLine_;
    if (gray_)
      line[static_cast<int>(x)] = 255;
    else
      reinterpret_cast<quint32*>(line)[static_cast<int>(x)] = 0xFFFFFFFFu;
  }
  float Width() const { return width_; }
  float Height() const { return height_; }

 private:
  uchar* bits_ = nullptr;
  qsizetype bytesPerLine_ = 0;
  bool gray_ = false;
  float width_ = 0, height_ = 0;
};

}  // namespace

void DrawPlanPicture(QImage& picture, const StarTable& stars, const RunState& run) {
  const WhitePoints plot(picture);
  ProjectPlan(stars, run, plot.Width(), plot.Height(), plot);
}

void DrawPerspectivePicture(QImage& picture, const StarTable& stars, const Camera& camera) {
  const WhitePoints plot(picture);
  ProjectPerspective(stars, camera, plot.Height(), plot);
}

QImage RenderPicture(PictureView view, const StarTable& stars, const RunState& run, int side,
                     QImage::Format format) {
  QImage picture(side, side, format);
  if (view == PictureView::Plan)
    DrawPlanPicture(picture, stars, run);
  else
    DrawPerspectivePicture(picture, stars, LoadCamera());
  return picture;
}

std::optional<std::string> WritePng(const std::string& name, const QImage& picture,
                                    PipePolicy pipes) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (picture.isNull() || !picture.save(&buffer, "PNG"))
    return "Cannot write the picture \"" + name + "\": it could not be encoded as PNG.";
  if (auto err = ReplaceFile(name, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), pipes))
    return "Cannot write the picture \"" + name + "\": " + *err + ".";
  return std::nullopt;
}

}  // namespace galaxy
