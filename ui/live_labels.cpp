/*
 * Lets screen readers follow labels that change often without flooding them. MakeLive, MakeFrame
 * and MakeDial mark widgets with dynamic properties, and Factory, once registered by
 * InstallAccessibility, reads the marks to choose each widget's interface. ShowLive sets a label's
 * text and tells its Announcer, which spaces out the change events. LiveNumber decides, for events
 * and interface alike, whether a text also counts as a value.
 */
#include "ui/live_labels.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QTimer>
#include <charconv>
#include <string>

namespace galaxy {
namespace {

constexpr char LiveProperty[] = "galaxyLive";
constexpr char RoleProperty[] = "galaxyRole";

// Holds a label's announcements back to one per interval, the last always sent.
class Announcer final : public QObject {
 public:
  // The label is also the parent and deletes the announcer, so label_ needs no null check.
  explicit Announcer(QLabel* label) : QObject(label), label_(label), wait_(this) {
    setObjectName("liveAnnouncer");
    wait_.setSingleShot(true);
    wait_.setInterval(LiveInterval);
    connect(&wait_, &QTimer::timeout, this, [this] {
      if (!pending_) return;
      pending_ = false;
      Send();
    });
  }

  // The first change goes out at once; later ones during the wait only set pending_, and the
  // timeout sends whatever the label shows by then. Texts A, B and C within one interval are
  // announced as A, then C.
  void Changed() {
    if (wait_.isActive()) {
      pending_ = true;
      return;
    }
    Send();
  }

 private:
  void Send() {
    wait_.start();
    const QString text = label_->text();
    // A text that changed and came back during the wait is no news to the reader.
    if (text == sent_) return;
    // Reported as the whole old text at position 0 replaced by the whole new one.
    QAccessibleTextUpdateEvent textChange(label_, 0, sent_, text);
    QAccessible::updateAccessibility(&textChange);
    double value = 0;
    if (LiveNumber(text, value)) {
      QAccessibleValueChangeEvent valueChange(label_, value);
      QAccessible::updateAccessibility(&valueChange);
    }
    sent_ = text;
  }

  QLabel* label_;
  QTimer wait_;
  bool pending_ = false;
  QString sent_;  // the text last announced
};

// A label read as text (the whole label, no caret and no selection) and as a value.
class LiveLabelAccessible final : public QAccessibleWidget,
                                  public QAccessibleTextInterface,
                                  public QAccessibleValueInterface {
 public:
  explicit LiveLabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QLabel* label() const { return static_cast<QLabel*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    double v = 0;
    // Offered only while the text holds a number, so the answer can change as the label does.
    if (t == QAccessible::ValueInterface && LiveNumber(label()->text(), v))
      return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return label()->text();
    return QAccessibleWidget::text(t);
  }

  // Text.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  // A negative or too large end means the end of the text: on five characters, start 2 and end -1
  // give the last three.
  QString text(int start, int end) const override {
    const QString all = label()->text();
    if (end < 0 || end > all.size()) end = static_cast<int>(all.size());
    if (start < 0) start = 0;
    return start >= end ? QString() : all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(label()->text().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

  // Value: read only.
  QVariant currentValue() const override {
    double v = 0;
    return LiveNumber(label()->text(), v) ? QVariant(v) : QVariant();
  }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return {}; }
  QVariant minimumValue() const override { return {}; }
  QVariant minimumStepSize() const override { return {}; }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  // Asked for the most derived class first: answering only there leaves the rest to Qt.
  if (className != QLatin1StringView(object->metaObject()->className())) return nullptr;
  if (object->property(LiveProperty).toBool())
    if (auto* label = qobject_cast<QLabel*>(object)) return new LiveLabelAccessible(label);
  // Reached by widgets without the live mark, and by a marked widget that is no QLabel.
  const QVariant role = object->property(RoleProperty);
  if (role.isValid()) return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
  return nullptr;
}

// Qt may have made a widget's interface while it was being built, before it was marked: that
// one is dropped, so that the next question reaches the factory.
void Forget(QObject* object) {
  // The query makes an interface when none is cached, so one may be built here just to be dropped.
  if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(object))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

}  // namespace

// Reads the first number in the text, a minus counting only directly before a digit: "Frame 12 of
// 40" gives 12, "a-b" nothing. On false, value is left as it was.
bool LiveNumber(const QString& text, double& value) {
  const std::string s = text.toStdString();
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool starts = (c >= '0' && c <= '9') ||
                        (c == '-' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9');
    if (!starts) continue;
    // from_chars ignores the locale, so the decimal sign is a point on every desktop. A number out
    // of range ends the search with false; later ones are not tried.
    const auto [end, error] = std::from_chars(s.data() + i, s.data() + s.size(), value);
    return error == std::errc() && end != s.data() + i;
  }
  return false;
}

// Call it once per label: each call adds an Announcer, and ShowLive uses just one.
void MakeLive(QLabel* label) {
  label->setProperty(LiveProperty, true);
  new Announcer(label);
  Forget(label);
}

void ShowLive(QLabel* label, const QString& text) {
  if (label->text() == text) return;
  label->setText(text);
  // Nothing listens unless a reader is running; the frames then pay nothing more.
  if (!QAccessible::isActive()) return;
  // The cast relies on the name, which Announcer's constructor sets; no other child of a label may
  // carry it. A label never passed to MakeLive has no announcer and simply shows its text.
  if (auto* announcer = label->findChild<QObject*>("liveAnnouncer", Qt::FindDirectChildrenOnly))
    static_cast<Announcer*>(announcer)->Changed();
}

// The role is stored as an int because Factory reads it back with toInt().
void MakeFrame(QWidget* window) {
  window->setProperty(RoleProperty, int(QAccessible::Window));
  Forget(window);
}

void MakeDial(QWidget* disc) {
  disc->setProperty(RoleProperty, int(QAccessible::Dial));
  Forget(disc);
}

// Qt keeps the interfaces it has already made, so the marks count only for those made after this
// call.
void InstallAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(Factory);
}

}  // namespace galaxy
