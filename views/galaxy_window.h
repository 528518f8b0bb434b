#pragma once
// frmGal, the Galaxy window: one black picture, kept square by the resize rule.
#include <QWidget>

namespace galaxy {

class SpacePicture;

class GalaxyWindow : public QWidget {
  Q_OBJECT

 public:
  GalaxyWindow();

  SpacePicture& picSpace() { return *picSpace_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Form_Resize();

  SpacePicture* picSpace_;
};

}  // namespace galaxy
