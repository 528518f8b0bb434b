#pragma once
// Pictures of the galaxy without a window, for recording a run: the plan view or the 3D viewer's
// perspective, white points on black, plotted exactly as the Galaxy picture plots them.
#include <QImage>
#include <optional>
#include <string>

#include "core/run_state.h"
#include "core/star_table.h"
#include "files/text_file.h"
#include "views/camera.h"
#include "views/plan_view.h"
#include "views/twips.h"

namespace galaxy {

/// frmGal's outer width when it opens, twips.
inline constexpr double GalaxyStartWidth = 13005;

/// A recorded picture's side unless told otherwise, in pixels: the Galaxy picture's when the
/// window has its starting size and no window-manager border, Px(13005 - 200) = 854.
inline constexpr int DefaultPictureSide = Px(GalaxyStartWidth - GalaxyMargin);

enum class PictureView { Plan, Perspective };

/// Clears `picture` to black and plots the plan view on it in white, with the picture's size in
/// place of the Galaxy picture's. It is QImage::Format_RGB32, as the Galaxy picture is, or
/// Format_Grayscale8, as a video's frames are; any other format is replaced by Format_RGB32.
void DrawPlanPicture(QImage& picture, const StarTable& stars, const RunState& run);
/// The same for the perspective view from `camera`; the picture's height serves both axes.
void DrawPerspectivePicture(QImage& picture, const StarTable& stars, const Camera& camera);

/// A new picture of `side` x `side` pixels of the view; the perspective is seen from the 3D
/// viewer's starting camera (LoadCamera).
QImage RenderPicture(PictureView view, const StarTable& stars, const RunState& run, int side,
                     QImage::Format format = QImage::Format_RGB32);

/// Writes the picture as a PNG file. The image is encoded in memory first and the file replaced
/// only once all of it is written (ReplaceFile); on failure, a sentence saying why.
std::optional<std::string> WritePng(const std::string& name, const QImage& picture,
                                    PipePolicy pipes = PipePolicy::Refuse);

}  // namespace galaxy
