#pragma once
// The message and input boxes, behind an interface so that tests answer them from a script.
#include <optional>
#include <string>

class QWidget;

namespace galaxy {

/// The answers to the question before a close that would lose a galaxy.
enum class CloseAnswer { Save, Quit, Cancel };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  /// Yes/No question; true for Yes.
  virtual bool YesNo(QWidget* parent, const std::string& question) = 0;
  /// A Yes/No question whose Yes destroys something (a file replaced): No is the default, so
  /// Enter keeps what is there. By default the plain YesNo.
  virtual bool YesNoKeeping(QWidget* parent, const std::string& question) {
    return YesNo(parent, question);
  }
  /// "Save", "Quit without saving" or "Cancel", Cancel the default and the Escape key. By default
  /// the YesNo question, Yes quitting and No cancelling.
  virtual CloseAnswer SaveOrQuit(QWidget* parent, const std::string& question) {
    return YesNo(parent, question) ? CloseAnswer::Quit : CloseAnswer::Cancel;
  }
  /// A message with an OK button.
  virtual void Message(QWidget* parent, const std::string& text) = 0;
  /// One line of input starting empty; nothing on Cancel.
  virtual std::optional<std::string> Input(QWidget* parent, const std::string& prompt) = 0;
};

/// Qt's message and input boxes, modal, with no title and no icon of their own.
class QtDialogs final : public Dialogs {
 public:
  bool YesNo(QWidget* parent, const std::string& question) override;
  bool YesNoKeeping(QWidget* parent, const std::string& question) override;
  CloseAnswer SaveOrQuit(QWidget* parent, const std::string& question) override;
  void Message(QWidget* parent, const std::string& text) override;
  std::optional<std::string> Input(QWidget* parent, const std::string& prompt) override;
};

}  // namespace galaxy
