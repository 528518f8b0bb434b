#pragma once
// A check box whose caption wraps onto further lines when it is wider than the box, as the
// two-line "Null Escaped Stars (clean up simulation)" needs. The whole box takes the click.
#include <QCheckBox>

namespace galaxy {

class WrapCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  WrapCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace galaxy
