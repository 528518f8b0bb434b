#pragma once
// What the window tests share: the program with its three windows and scripted dialogs in a
// folder of its own, controls found by name, clicks, typing and frames by hand, modal dialogs
// answered while exec() waits, and the files and pixels a test reads back.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ui/scripted_dialogs.h"
#include "ui/mod_main.h"

namespace galaxy::testing {

// Runs `act` on the next modal dialog of kind Box once it is open, while the caller's exec()
// waits on it.
template <class Box = QDialog>
void OnModal(std::function<void(Box*)> act) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    if (auto* modal = qobject_cast<Box*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      act(modal);
    }
  });
  poll->start();
}

inline int WhitePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == 0xFFFFFFFFu;
  return n;
}

inline std::string FileText(const char* name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void Mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                  QPointF at) {
  QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
inline void SendMove(QWidget* w, Qt::MouseButtons buttons, QPointF pos) {
  Mouse(w, QEvent::MouseMove, Qt::NoButton, buttons, pos);
}
inline void SendPress(QWidget* w, Qt::MouseButton button, QPointF pos) {
  Mouse(w, QEvent::MouseButtonPress, button, button, pos);
}

inline void Wheel(QWidget* w, int delta) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// The base of a QtTest class that runs the whole program: its init() calls StartProgram, its
// cleanup() EndProgram.
class ProgramTest : public QObject {
 protected:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<MainModule> program_;

  // `script` sets the dialogs' answers before the program starts.
  void StartProgram(const std::function<void(ScriptedDialogs&)>& script = {}) {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(dir_->path()));
    dialogs_ = std::make_unique<ScriptedDialogs>();
    if (script) script(*dialogs_);
    program_ = std::make_unique<MainModule>(*dialogs_);
    program_->Start();
    QVERIFY(QTest::qWaitForWindowExposed(&program_->frmGal()));
  }
  void EndProgram() {
    program_.reset();
    dialogs_.reset();
    dir_.reset();
  }

  std::vector<QWidget*> Windows() {
    return {&program_->frmGal(), &program_->Controls(), &program_->frmView()};
  }
  template <class T = QWidget>
  T* Get(const QString& name) {
    for (QWidget* top : Windows()) {
      if (top->objectName() == name) return qobject_cast<T*>(top);
      if (T* w = top->findChild<T*>(name)) return w;
    }
    qFatal("no control %s", qPrintable(name));
  }
  Session& S() { return program_->session(); }
  ControlsWindow& Controls() { return program_->Controls(); }
  QString Shown(const char* name) { return Get<QLabel>(name)->text(); }
  QTimer* Timer(const char* name) { return Controls().findChild<QTimer*>(name); }
  void Click(const char* name) {
    QWidget* w = Get(name);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
  }
  void SetText(const char* name, const QString& text) { Get<QLineEdit>(name)->setText(text); }
  // Frames by hand, so that counts are exact: each step runs on the session's thread, and only
  // its end (a call queued to the Controls window) is let through, never the real timer.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Controls().tmrGo_Timer();
      while (S().Stepping()) {
        QCoreApplication::sendPostedEvents(&Controls(), QEvent::MetaCall);
        if (S().Stepping()) QThread::usleep(50);
      }
    }
  }
};

}  // namespace galaxy::testing
