#pragma once
// The recorder's pictures, wired to the views' renderer where the build has one. Which of the two
// definitions is linked is the build's choice (pictures_qt.cpp or pictures_none.cpp).
#include <memory>

#include "record/recorder.h"

namespace galaxy {

/// Whether this build draws pictures (the renderer needs Qt's images; a build without windows
/// has none).
bool PicturesBuilt();

/// What draws the recorded pictures, or null in a build without pictures.
std::unique_ptr<PictureDrawer> MakePictureDrawer();

}  // namespace galaxy
