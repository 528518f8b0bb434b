/*
 * Draws a run's stars in two ways: into a fresh raster that is written out as a PNG, or into one
 * gray raster kept in the drawer and redrawn for successive frames. The recorder reaches both
 * through the PictureDrawer interface. StartFrames must come before DrawFrame, since it gives the
 * kept raster its size.
 */
#include "run/pictures.h"

#include "views/camera.h"
#include "views/render.h"

namespace galaxy {
namespace {

class RasterPictureDrawer final : public PictureDrawer {
 public:
  int DefaultSide() const override { return DefaultPictureSide; }

  Result<> WritePicture(const std::string& file, const StarTable& stars, const RunState& run,
                        int side, bool perspective) override {
    const Raster picture = RenderPicture(View(perspective), stars, run, side);
    return WritePng(file, picture, PipePolicy::Wait);
  }

  void StartFrames(int side) override { frame_ = Raster(side, side, PixelFormat::Gray8); }

  const std::uint8_t* DrawFrame(const StarTable& stars, const RunState& run, bool perspective,
                                std::ptrdiff_t& bytesPerLine) override {
    if (perspective)
      DrawPerspectivePicture(frame_, stars, LoadCamera());
    else
      DrawPlanPicture(frame_, stars, run);
    bytesPerLine = frame_.BytesPerLine();
    // The pointer looks into frame_, so the next DrawFrame overwrites its pixels.
    return frame_.Row(0);
  }

 private:
  static PictureView View(bool perspective) {
    return perspective ? PictureView::Perspective : PictureView::Plan;
  }

  Raster frame_;  // the video's, gray, drawn again for every frame it gets
};

}  // namespace

std::unique_ptr<PictureDrawer> MakePictureDrawer() {
  return std::make_unique<RasterPictureDrawer>();
}

}  // namespace galaxy
