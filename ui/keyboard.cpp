#include "ui/keyboard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>

#include "ui/controls_window.h"

namespace galaxy {
namespace {

// Buttons outside a dialog leave Enter alone; this one presses them.
class EnterPresses final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!enter || mods != Qt::NoModifier || !button || !button->isEnabled()) return false;
    // Held down, the key presses once, as Space does.
    if (!key->isAutoRepeat()) button->animateClick();
    return true;
  }
};

}  // namespace

void WireKeyboard(std::initializer_list<QWidget*> windows, ControlsWindow& controls) {
  auto* cmdGo = controls.findChild<QAbstractButton*>("cmdGo");
  auto* chkPause = controls.findChild<QAbstractButton*>("chkPause");
  auto* enter = new EnterPresses(&controls);
  for (QWidget* window : windows) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) button->installEventFilter(enter);
    auto* newGalaxy = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), window);
    newGalaxy->setObjectName("newGalaxyKey");
    QObject::connect(newGalaxy, &QShortcut::activated, cmdGo, &QAbstractButton::click);
    auto* pause = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), window);
    pause->setObjectName("pauseKey");
    QObject::connect(pause, &QShortcut::activated, chkPause, &QAbstractButton::click);
    // Ctrl+Q is the window's close button: the question before losing a galaxy included.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
    quit->setObjectName("quitKey");
    QObject::connect(quit, &QShortcut::activated, window, &QWidget::close);
  }
}

}  // namespace galaxy
