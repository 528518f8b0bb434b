#include "ui/window_style.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QWidget>
#include <algorithm>
#include <iterator>

#include "views/twips.h"

namespace galaxy {
namespace {

// Fusion draws a frame's caption above its border, so the border runs a caption's height down
// the frame, through controls placed just below the caption. Here the border runs through the
// middle of the caption, with a gap for it, as the layout's positions expect.
class FrameStyle final : public QProxyStyle {
 public:
  FrameStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl part, const QWidget* widget) const override {
    const auto* frame = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !frame)
      return QProxyStyle::subControlRect(control, option, part, widget);
    const QRect r = frame->rect;
    const int textHeight = frame->fontMetrics.height();
    switch (part) {
      case SC_GroupBoxFrame:
        return r.adjusted(0, textHeight / 2, 0, 0);
      case SC_GroupBoxLabel: {
        if (frame->text.isEmpty()) return {};
        const int width = frame->fontMetrics.horizontalAdvance(frame->text) + 2 * CaptionPad;
        return QRect(r.left() + CaptionIndent, r.top(), std::min(width, r.width() - 2 * CaptionIndent),
                     textHeight);
      }
      case SC_GroupBoxContents:
        return r.adjusted(1, textHeight, -1, -1);
      default:
        return {};  // no check box: these frames are not checkable
    }
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    const auto* frame = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !frame) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    const QRect caption = subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
    // Drawn here rather than by Fusion, whose border always starts a caption's height down.
    const QRectF border =
        QRectF(subControlRect(CC_GroupBox, option, SC_GroupBoxFrame, widget)).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor window = frame->palette.window().color();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRegion outside(frame->rect);
    outside -= caption;
    painter->setClipRegion(outside);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(window.darker(140));
    painter->drawRoundedRect(border, 2, 2);
    painter->restore();
    if (!caption.isEmpty())
      proxy()->drawItemText(painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic,
                            frame->palette, frame->state & State_Enabled, frame->text,
                            QPalette::WindowText);
  }

 private:
  static constexpr int CaptionIndent = 5;  // px from the frame's left edge to the gap
  static constexpr int CaptionPad = 2;     // px of gap on either side of the caption
};

}  // namespace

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

QStyle* WindowStyle() { return new FrameStyle; }

// Without Qt's SVG plugins the icon is empty and the windows keep the desktop's default one.
QIcon WindowIcon() { return QIcon(":/galaxy/galaxy.svg"); }

QString DesktopId() { return QStringLiteral(GALAXY_APP_ID); }

int CaptionWidth() {
  // The window manager's title font is its own; a bold 12-point font is as large as the usual
  // ones. Its title bar also holds an icon and up to four buttons of about 24 pixels each.
  QFont title = QApplication::font();
  title.setPointSize(12);
  title.setBold(true);
  const int text = QFontMetrics(title).horizontalAdvance(QApplication::applicationDisplayName());
  return text + 5 * 24 + 40;
}

void FitCaption(QDialog& box) {
  const int width = CaptionWidth();
  if (!box.layout()) (void)box.sizeHint();  // an input box builds its layout when first measured
  // A message box sets its own fixed size from its layout's least width when shown, so the
  // width goes into the layout.
  auto* spacer = new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
  } else if (auto* column = qobject_cast<QBoxLayout*>(box.layout())) {
    column->addItem(spacer);
  } else {
    delete spacer;
    box.setMinimumWidth(std::max(box.minimumWidth(), width));
  }
}

void FitColumns(QFileDialog& dialog) {
  auto* tree = dialog.findChild<QTreeView*>("treeView");
  if (!tree || !dialog.layout()) return;
  QHeaderView* header = tree->header();
  const QFontMetrics fm(tree->font());
  const QFontMetrics headerFm(header->font());
  // Samples as wide as the widest entries of each column commonly get.
  const char* widest[] = {"a_long_snapshot_name_of_a_run.txt", "1023.99 KiB", "txt File",
                          "30/12/2026 23:59"};
  int columns = 0;
  for (int i = 0; i < header->count(); ++i) {
    const QString label = tree->model()->headerData(i, Qt::Horizontal).toString();
    const int sample = i < static_cast<int>(std::size(widest)) ? fm.horizontalAdvance(widest[i]) : 0;
    const int want = std::max(sample, headerFm.horizontalAdvance(label)) + 4 * fm.averageCharWidth();
    if (header->sectionSize(i) < want) header->resizeSection(i, want);
    columns += header->sectionSize(i);
  }
  // Laid out at its own size first, the view's room tells how much wider the dialog must be.
  dialog.ensurePolished();
  if (!dialog.testAttribute(Qt::WA_Resized)) dialog.resize(dialog.sizeHint());
  dialog.layout()->activate();
  const int scroll = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * tree->frameWidth();
  int width = dialog.width() + std::max(0, columns + scroll - tree->width());
  if (const QScreen* screen = dialog.screen())
    width = std::min(width, screen->availableGeometry().width());
  dialog.resize(width, dialog.height());
}

void ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
  FitCaption(box);
  box.exec();
}

}  // namespace galaxy
