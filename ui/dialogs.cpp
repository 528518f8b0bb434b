#include "ui/dialogs.h"

#include <QInputDialog>
#include <QMessageBox>

#include "ui/window_style.h"

namespace galaxy {

// An empty title lets the system show the program's name in the caption, as a box without a
// title of its own does on every desktop.

bool QtDialogs::YesNo(QWidget* parent, const std::string& question) {
  QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(question),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  FitCaption(box);
  return box.exec() == QMessageBox::Yes;
}

void QtDialogs::Message(QWidget* parent, const std::string& text) {
  ShowMessage(parent, QString::fromStdString(text));
}

std::optional<std::string> QtDialogs::Input(QWidget* parent, const std::string& prompt) {
  QInputDialog box(parent);
  box.setWindowTitle(QString());
  box.setLabelText(QString::fromStdString(prompt));
  box.setTextValue(QString());
  FitCaption(box);
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  return box.textValue().toStdString();
}

}  // namespace galaxy
