/*
 * Works out how wide the Galaxy window may open and where three windows go in a screen's available
 * area. Placing is greedy: a window takes the first candidate spot that passes the test in free
 * and is never moved again, so windows earlier in the array get first pick.
 */
#include "ui/screen_fit.h"

#include <algorithm>
#include <vector>

#include "views/plan_view.h"
#include "views/render.h"
#include "views/twips.h"

namespace galaxy {

int GalaxyStartClientWidth(const QRect& available, const QMargins& frame) {
  const int borderW = frame.left() + frame.right();
  // The rule makes the outer height the outer width + 300 twips.
  const int byHeight = available.height() - Px(GalaxyExtraHeight) - borderW;
  const int byWidth = available.width() - borderW;
  // The tightest limit wins: in an area 1000 high, with 20 pixels of extra height and 16 of
  // border, the client gets at most 964.
  return std::max(1, std::min({Px(GalaxyStartWidth), byHeight, byWidth}));
}

bool CoversTitle(const QRect& a, const QRect& b, int titleB) {
  return a.intersects(QRect(b.topLeft(), QSize(b.width(), titleB)));
}

std::array<QPoint, 3> PlaceWindows(const QRect& available, const std::array<QSize, 3>& outer,
                                   const std::array<int, 3>& titles) {
  std::array<QPoint, 3> at{};
  std::vector<QRect> placed;
  const auto free = [&](const QRect& r, int title) {
    if (!available.contains(r)) return false;
    // Tested both ways, since either window may be raised over the other. Windows are placed in
    // index order, so titles[j] belongs to placed[j].
    for (std::size_t j = 0; j < placed.size(); ++j)
      if (CoversTitle(r, placed[j], titles[j]) || CoversTitle(placed[j], r, title)) return false;
    return true;
  };
  for (std::size_t i = 0; i < outer.size(); ++i) {
    const QSize size = outer[i];
    std::vector<QPoint> tries{available.topLeft()};
    // Beside the window placed last first: the windows stay together.
    for (auto p = placed.rbegin(); p != placed.rend(); ++p) {
      tries.emplace_back(p->left(), p->bottom() + 1);
      tries.emplace_back(p->right() + 1, p->top());
    }
    // QRect::right() is left + width - 1, hence the + 1: 400 wide in an area 0 to 1919 starts at
    // 1520.
    tries.emplace_back(available.right() + 1 - size.width(), available.top());
    tries.emplace_back(available.right() + 1 - size.width(), available.bottom() + 1 - size.height());
    tries.emplace_back(available.left(), available.bottom() + 1 - size.height());
    QPoint chosen;
    bool found = false;
    for (const QPoint& t : tries) {
      if (free(QRect(t, size), titles[i])) {
        chosen = t;
        found = true;
        break;
      }
    }
    if (!found) {
      // Too small a screen for all three apart: the title bars at least stay one below another.
      int y = available.top();
      for (std::size_t j = 0; j < placed.size(); ++j) y = std::max(y, placed[j].top() + titles[j]);
      chosen = QPoint(available.right() + 1 - size.width(), y);
      chosen.setX(std::max(chosen.x(), available.left()));
      // The top limit is applied last, so a window taller than the area overhangs at the bottom
      // and keeps its title bar visible.
      chosen.setY(std::max(available.top(), std::min(chosen.y(), available.bottom() + 1 - size.height())));
    }
    at[i] = chosen;
    placed.emplace_back(chosen, size);
  }
  return at;
}

}  // namespace galaxy
