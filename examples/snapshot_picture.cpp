// Draws a snapshot file as the Galaxy picture would show it right after Open State:
//   snapshot_picture SNAPSHOT OUT.png [plan|perspective] [SIDE]
#include <charconv>
#include <iostream>
#include <memory>
#include <string>

#include "files/snapshot.h"
#include "files/text_file.h"
#include "views/render.h"

int main(int argc, char** argv) {
  using namespace galaxy;
  const std::string view = argc > 3 ? argv[3] : "plan";
  int side = DefaultPictureSide;
  if (argc > 4) std::from_chars(argv[4], argv[4] + std::char_traits<char>::length(argv[4]), side);
  if (argc < 3 || argc > 5 || (view != "plan" && view != "perspective") || side < 1) {
    std::cerr << "usage: snapshot_picture SNAPSHOT OUT.png [plan|perspective] [SIDE]\n";
    return 2;
  }
  const SnapshotLoad read = LoadSnapshot(argv[1], PipePolicy::Refuse);
  if (!read.snapshot) {
    std::cerr << "snapshot_picture: cannot load \"" << argv[1] << "\": " << read.reason << "\n";
    return 2;
  }
  auto stars = std::make_unique<StarTable>();
  stars->lastStar = read.snapshot->stars - 1;
  for (int i = 0; i < read.snapshot->stars; ++i)
    for (int c = col::X; c <= col::VZ; ++c) stars->at(i, c) = read.snapshot->values[6 * i + c];
  const QImage picture = RenderPicture(view == "plan" ? PictureView::Plan : PictureView::Perspective,
                                       *stars, RunState{}, side);
  if (auto err = WritePng(argv[2], picture)) {
    std::cerr << "snapshot_picture: " << *err << "\n";
    return 1;
  }
  return 0;
}
