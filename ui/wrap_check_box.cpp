#include "ui/wrap_check_box.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace galaxy {

void WrapCheckBox::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  const QString caption = opt.text;
  opt.text.clear();
  p.drawControl(QStyle::CE_CheckBox, opt);
  QRect textArea = style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
  textArea.setRight(rect().right());
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                           QPalette::WindowText));
  p.drawText(textArea.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
             caption);
}

}  // namespace galaxy
