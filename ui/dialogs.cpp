#include "ui/dialogs.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/window_style.h"

namespace galaxy {

// An empty title lets the system show the program's name in the caption, as a box without a
// title of its own does on every desktop.

namespace {

bool AskYesNo(QWidget* parent, const std::string& question, QMessageBox::StandardButton preset) {
  QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(question),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(preset);
  box.setEscapeButton(QMessageBox::No);
  FitCaption(box);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace

bool QtDialogs::YesNo(QWidget* parent, const std::string& question) {
  return AskYesNo(parent, question, QMessageBox::Yes);
}

bool QtDialogs::YesNoKeeping(QWidget* parent, const std::string& question) {
  return AskYesNo(parent, question, QMessageBox::No);
}

CloseAnswer QtDialogs::SaveOrQuit(QWidget* parent, const std::string& question) {
  QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(question),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
  box.setObjectName("closeQuestion");
  // The desktop's words, whatever translation Qt's standard buttons would get.
  box.button(QMessageBox::Save)->setText("Save");
  box.button(QMessageBox::Discard)->setText("Quit without saving");
  box.button(QMessageBox::Cancel)->setText("Cancel");
  // Enter and Escape both keep the galaxy: only a deliberate choice throws it away.
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  FitCaption(box);
  switch (box.exec()) {
    case QMessageBox::Save: return CloseAnswer::Save;
    case QMessageBox::Discard: return CloseAnswer::Quit;
    default: return CloseAnswer::Cancel;
  }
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
