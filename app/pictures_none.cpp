#include "app/pictures.h"

namespace galaxy {

bool PicturesBuilt() { return false; }

std::unique_ptr<PictureDrawer> MakePictureDrawer() { return nullptr; }

}  // namespace galaxy
