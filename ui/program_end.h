#pragma once
// How the program ends: the question before a close would lose a galaxy, and the end that asks
// nothing (a SIGTERM or SIGHUP, as when the desktop session ends).
#include <QObject>
#include <string>

class QSocketNotifier;

namespace galaxy {

class Session;

/// "Really quit and forget this galaxy? It has not been saved since frame N." and its forms for
/// a galaxy never saved and one opened and not saved since.
std::string QuitQuestion(const Session& session);

/// SIGTERM and SIGHUP delivered as a signal on the event loop: the handler only writes a byte
/// to a socket that the loop watches, so the frame under way ends before the program does. One
/// at a time; the handlers are the system's again when it is destroyed.
class EndSignals : public QObject {
  Q_OBJECT

 public:
  EndSignals();
  ~EndSignals() override;

 signals:
  void received();

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace galaxy
