#include "ui/program_end.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "core/numtext.h"
#include "session/session.h"

namespace galaxy {
namespace {

int signalSocket[2] = {-1, -1};  // written by the handler, read by the event loop

extern "C" void OnEndSignal(int) {
  const char byte = 1;
  // Nothing else is safe in a handler; a full socket already holds a request to end.
  [[maybe_unused]] const ssize_t n = ::write(signalSocket[0], &byte, 1);
}

constexpr int EndSignalList[] = {SIGTERM, SIGHUP};

}  // namespace

std::string QuitQuestion(const Session& session) {
  const std::string ask = "Really quit and forget this galaxy? ";
  const std::optional<Session::Kept> kept = session.LastKept();
  if (!kept) return ask + "It has never been saved.";
  if (kept->opened && kept->frame == 0) return ask + "It has not been saved since it was opened.";
  return ask + "It has not been saved since frame " + NumText(static_cast<double>(kept->frame)) + ".";
}

EndSignals::EndSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSocket) != 0) return;
  notifier_ = new QSocketNotifier(signalSocket[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    [[maybe_unused]] const ssize_t n = ::read(signalSocket[1], bytes, sizeof bytes);
    emit received();
  });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : EndSignalList) sigaction(s, &action, nullptr);
}

EndSignals::~EndSignals() {
  for (int s : EndSignalList) std::signal(s, SIG_DFL);
  delete notifier_;
  for (int& fd : signalSocket) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace galaxy
