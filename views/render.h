#pragma once
// Pictures of the galaxy without a window, for recording a run: the plan view or the 3D viewer's
// perspective, white points on black, plotted exactly as the Galaxy picture plots them.
#include <optional>
#include <string>

#include "core/run_state.h"
#include "core/star_table.h"
#include "files/text_file.h"
#include "views/camera.h"
#include "views/plan_view.h"
#include "views/raster.h"
#include "views/twips.h"

namespace galaxy {

/// frmGal's outer width when it opens, twips.
inline constexpr double GalaxyStartWidth = 13005;

/// A recorded picture's side unless told otherwise, in pixels: the Galaxy picture's when the
/// window has its starting size and no window-manager border, Px(13005 - 200) = 854.
inline constexpr int DefaultPictureSide = Px(GalaxyStartWidth - GalaxyMargin);

enum class PictureView { Plan, Perspective };

/// Clears `picture` to black and plots the plan view on it in white, with the picture's size in
/// place of the Galaxy picture's. Rgb32 is the Galaxy picture's format, Gray8 a video frame's.
void DrawPlanPicture(Raster& picture, const StarTable& stars, const RunState& run);
/// The same for the perspective view from `camera`; the picture's height serves both axes.
void DrawPerspectivePicture(Raster& picture, const StarTable& stars, const Camera& camera);

/// A new picture of `side` x `side` pixels of the view; the perspective is seen from the 3D
/// viewer's starting camera (LoadCamera).
Raster RenderPicture(PictureView view, const StarTable& stars, const RunState& run, int side,
                     PixelFormat format = PixelFormat::Rgb32);

/// Writes the picture as a PNG file: 8-bit gray for Gray8, 8-bit RGB for Rgb32. The image is
/// encoded in memory first and the file replaced only once all of it is written (ReplaceFile);
/// on failure, a sentence saying why, with the system's error number behind it where there is one.
Result<> WritePng(const std::string& name, const Raster& picture,
                  PipePolicy pipes = PipePolicy::Refuse);

}  // namespace galaxy
