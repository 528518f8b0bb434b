#include <QImage>

#include "app/pictures.h"
#include "views/camera.h"
#include "views/render.h"

namespace galaxy {
namespace {

class QtPictureDrawer final : public PictureDrawer {
 public:
  int DefaultSide() const override { return DefaultPictureSide; }

  Result<> WritePicture(const std::string& file, const StarTable& stars, const RunState& run,
                        int side, bool perspective) override {
    const QImage picture = RenderPicture(View(perspective), stars, run, side);
    if (std::optional<std::string> err = WritePng(file, picture, PipePolicy::Wait))
      return NotWritten(*err);
    return {};
  }

  void StartFrames(int side) override { frame_ = QImage(side, side, QImage::Format_Grayscale8); }

  const std::uint8_t* DrawFrame(const StarTable& stars, const RunState& run, bool perspective,
                                std::ptrdiff_t& bytesPerLine) override {
    if (perspective)
      DrawPerspectivePicture(frame_, stars, LoadCamera());
    else
      DrawPlanPicture(frame_, stars, run);
    bytesPerLine = frame_.bytesPerLine();
    return frame_.constBits();
  }

 private:
  static PictureView View(bool perspective) {
    return perspective ? PictureView::Perspective : PictureView::Plan;
  }

  QImage frame_;  // the video's, gray, drawn again for every frame it gets
};

}  // namespace

bool PicturesBuilt() { return true; }

std::unique_ptr<PictureDrawer> MakePictureDrawer() { return std::make_unique<QtPictureDrawer>(); }

}  // namespace galaxy
