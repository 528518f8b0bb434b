#include "ui/snapshot_choice.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

#include "ui/controls_window.h"
#include "ui/window_style.h"

namespace galaxy {
namespace {

class DoubleClickChooses final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (event->type() != QEvent::MouseButtonDblClick || !box || !box->isEnabled()) return false;
    ChooseSnapshot(*box);
    return true;  // the box's own double-click would select a word of the name just put in
  }
};

}  // namespace

QString ChoiceFolder(const QString& boxText) {
  const QFileInfo named(QDir::current(), boxText.trimmed());
  if (!boxText.trimmed().isEmpty() && named.absoluteDir().exists()) return named.absolutePath();
  return QDir::currentPath();
}

QString BoxName(const QString& chosenPath) {
  const QString relative = QDir::current().relativeFilePath(chosenPath);
  if (relative.startsWith("../") || relative == ".." || QDir::isAbsolutePath(relative))
    return QDir::cleanPath(QFileInfo(chosenPath).absoluteFilePath());
  return relative;
}

void ChooseSnapshot(QLineEdit& box) {
  QFileDialog dialog(box.window(), "Snapshot File");
  dialog.setObjectName("snapshotDialog");
  // Save State writes the same name that Open State reads: a new name is a choice too.
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({"Snapshots (*.txt *.hdf5 *.h5)", "All files (*)"});
  dialog.setDirectory(ChoiceFolder(box.text()));
  const QFileInfo named(QDir::current(), box.text().trimmed());
  if (!box.text().trimmed().isEmpty()) dialog.selectFile(named.fileName());
  FitColumns(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  box.setText(BoxName(dialog.selectedFiles().first()));
}

void WireSnapshotChoice(ControlsWindow& controls) {
  auto* box = controls.findChild<QLineEdit*>("txtSaveState");
  if (!box) return;
  box->installEventFilter(new DoubleClickChooses(box));
  box->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(box, &QWidget::customContextMenuRequested, box, [box](const QPoint& at) {
    QMenu* menu = box->createStandardContextMenu();
    menu->setObjectName("snapshotMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction* choose = menu->addAction(QString::fromUtf8("Choose\u2026"));
    choose->setObjectName("chooseSnapshot");
    QObject::connect(choose, &QAction::triggered, box, [box] { ChooseSnapshot(*box); });
    menu->popup(box->mapToGlobal(at));
  });
}

}  // namespace galaxy
