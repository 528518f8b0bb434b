#include "views/window_style.h"

#include <QLabel>
#include <QWidget>

#include "views/twips.h"

namespace galaxy {

Qt::WindowFlags FixedWindowFlags() {
  return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

void PlaceTwips(QWidget* w, double left, double top, double width, double height) {
  w->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

QLabel* GreyLabel(const char* name, const char* text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setAlignment(Qt::AlignCenter);
  l->setAutoFillBackground(true);
  QPalette pal = l->palette();
  pal.setColor(QPalette::Window, QColor(128, 128, 128));
  l->setPalette(pal);
  return l;
}

}  // namespace galaxy
