#pragma once
// The recorder's pictures, wired to the views' renderer.
#include <memory>

#include "record/recorder.h"

namespace galaxy {

/// What draws the recorded pictures: the views' raster and PNG writer, the same in a build with
/// windows and in one without.
std::unique_ptr<PictureDrawer> MakePictureDrawer();

}  // namespace galaxy
