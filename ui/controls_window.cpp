/*
 * Builds the simulation's control panel and passes its clicks, ticks and text entries on to the
 * session, which it also serves as the one asking the user questions. A command reads the boxes,
 * calls the session and gives the resulting problems to Report, which shows them and then sets the
 * frame timer to match the session. Frames go round a loop: the timer starts a step on the
 * session's thread, the step's end is queued back to this thread, and FrameDone collects the
 * result, draws it and may start the next step. A count of open dialogs holds new steps back while
 * the user is being asked something.
 */
#include "ui/controls_window.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <system_error>
#include <utility>

#include "ui/dialogs.h"
#include "ui/live_labels.h"
#include "ui/wrap_check_box.h"
#include "views/plan_view.h"
#include "ui/space_picture.h"
#include "ui/texts.h"
#include "views/twips.h"
#include "ui/viewer_window.h"
#include "ui/window_style.h"

namespace galaxy {
namespace {

// The length goes along with the pointer because a string_view need not end in a null character.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string Text(const QLineEdit* box) { return box->text().toStdString(); }

// Names a control after its layout entry and puts it at its place, in twips.
template <class Control>
Control* Placed(Control* control, const char* name, double l, double t, double w, double h) {
  // The control comes back with its own type, so a helper can create, name, place and return it in
  // one expression.
  control->setObjectName(name);
  PlaceTwips(control, l, t, w, h);
  return control;
}

QLabel* Label(const char* name, const char* text, QWidget* parent, double l, double t, double w,
              double h) {
  return Placed(new QLabel(text, parent), name, l, t, w, h);
}

QLineEdit* TextBox(const char* name, const char* text, QWidget* parent, double l, double t,
                   double w, double h) {
  return Placed(new QLineEdit(text, parent), name, l, t, w, h);
}

QPushButton* Button(const char* name, const char* text, QWidget* parent, double l, double t,
                    double w, double h) {
  auto* b = Placed(new QPushButton(text, parent), name, l, t, w, h);
  b->setAutoDefault(false);
  return b;
}

QCheckBox* CheckBox(QCheckBox* box, const char* name, bool checked, double l, double t, double w,
                    double h) {
  box->setChecked(checked);
  return Placed(box, name, l, t, w, h);
}

QGroupBox* Frame(const char* name, const char* caption, QWidget* parent, double l, double t,
                 double w, double h) {
  return Placed(new QGroupBox(caption, parent), name, l, t, w, h);
}

QLabel* Counter(const char* name, QWidget* parent, double l, double t, double w, double h) {
  // Starts at "0" and keeps that text until DispStars writes the first real counts.
  QLabel* c = GreyLabel(name, "0", parent);
  c->setFont(QFont("Times New Roman", 12, QFont::Normal));
  return Placed(c, name, l, t, w, h);
}


// The hover help's texts; the three labels of the New Galaxy frame show their box's text.
constexpr const char* StarsHelp = "Sets the number of stars in the new galaxy. (more = slower)";
constexpr const char* GravityHelp = "Sets the gravitational constant. Higher number = more gravity.";
constexpr const char* SpreadHelp = "The size of the area in which the stars are generated.";
constexpr const char* ZoomHelp = "Use these keys to zoom in and out.";

// The names match the captions beside the boxes, so that a message points at what the user sees.
// The empty string answers a value outside the listed cases.
const char* BoxName(Entry entry) {
  switch (entry) {
    case Entry::Stars: return "Stars";
    case Entry::Gravity: return "Gravity";
    case Entry::Spread: return "Init Spread";
    case Entry::LogFile: return "Def. File";
    case Entry::LogEvery: return "Save Frequency";
  }
  return "";
}

}  // namespace

// Joins box, text and fault into one sentence: the text abc in the gravity box gives: The Gravity
// box holds "abc", which is not a number. The text is quoted as typed, so a stray blank or an
// empty box shows as such.
std::string BoxMessage(const BadEntry& bad) {
  std::string m = "The " + std::string(BoxName(bad.entry)) + " box holds \"" + bad.text + "\", ";
  switch (bad.fault) {
    case EntryFault::NotANumber: return m + "which is not a number.";
    case EntryFault::TooLarge: return m + "a number too large to compute with.";
    case EntryFault::TooManyStars:
      return m + "more stars than a galaxy holds (at most " + std::to_string(StarCapacity) + ").";
    case EntryFault::NotAStarCount:
      return m + "which is not a whole number from 0 to " + std::to_string(StarCapacity) + ".";
  }
  return m;
}

// The order of the calls matters. BuildLayout creates the controls that the later steps use, and
// Wire connects them after their first check marks are set, so those marks run no handler.
// Form_Load therefore hands the initial states to the session itself.
ControlsWindow::ControlsWindow(Session& session, Dialogs& dialogs, SpacePicture& picSpace,
                               ViewerWindow& frmView)
    : QWidget(nullptr, FixedWindowFlags()),
      session_(session),
      dialogs_(dialogs),
      picSpace_(picSpace),
      frmView_(frmView),
      tmrGo_(this),
      tmrHelp_(this) {
  setObjectName("Controls");
  setWindowTitle("Controls");
  MakeFrame(this);
  setFixedSize(Px(7215), Px(4275));
  BuildLayout();
  SetFocusOrder();

  tmrGo_.setObjectName("tmrGo");
  tmrGo_.setTimerType(Qt::PreciseTimer);
  tmrGo_.setInterval(1);
  tmrHelp_.setObjectName("tmrHelp");
  tmrHelp_.setInterval(3000);

  Wire();
  Form_Load();
}

ControlsWindow::~ControlsWindow() {
  tmrGo_.stop();
  tmrHelp_.stop();
  // A step still running calls back into this window when it ends: it must end first.
  (void)session_.FinishTick();
}

// Positions inside a frame count from that frame's corner, since each control is a child of its
// frame; Qt deletes the children with their parents. The texts given here are the starting values
// that Form_Load and the commands read back.
void ControlsWindow::BuildLayout() {
  Frame3_ = Frame("Frame3", "New Galaxy", this, 120, 120, 2655, 1695);
  Label1_ = Label("Label1", "Stars:", Frame3_, 120, 240, 975, 255);
  txtSC_ = TextBox("txtSC", "20", Frame3_, 240, 480, 975, 285);
  Label2_ = Label("Label2", "Gravity:", Frame3_, 1320, 240, 975, 255);
  txtG_ = TextBox("txtG", "1", Frame3_, 1440, 480, 975, 285);
  Label3_ = Label("Label3", "Init Spread:", Frame3_, 120, 960, 975, 255);
  txtSpread_ = TextBox("txtSpread", "500", Frame3_, 240, 1200, 975, 285);
  cmdGo_ = Button("cmdGo", "New Galaxy", Frame3_, 1440, 1080, 1095, 375);

  Frame4_ = Frame("Frame4", "Data Save Options", this, 120, 1920, 2655, 1935);
  chkSave_ = CheckBox(new QCheckBox("Save Galaxy Definitions", Frame4_), "chkSave", false, 120,
                      360, 2415, 255);
  lblSave_ = Label("lblSave", "Def. File:", Frame4_, 120, 720, 855, 255);
  txtSave_ = TextBox("txtSave", "galaxy.txt", Frame4_, 840, 720, 1695, 285);
  cmdSet_ = Button("cmdSet", "Set Filename", Frame4_, 1440, 1080, 1095, 255);
  Label6_ = Label("Label6", "Save Frequency:", Frame4_, 120, 1440, 1335, 255);
  txtFreq_ = TextBox("txtFreq", "100", Frame4_, 1440, 1440, 1095, 285);

  Frame2_ = Frame("Frame2", "Controls", this, 2880, 120, 2175, 3735);
  chkPause_ = CheckBox(new QCheckBox("Pause", Frame2_), "chkPause", false, 120, 240, 1095, 255);
  // The index is the direction that cmdZoom_Click receives: 0 is "+" and zooms in, 1 is "-" and
  // zooms out. The "-" button stands on the left, so index and screen order are opposite.
  cmdZoom_[1] = Button("cmdZoom(1)", "-", Frame2_, 240, 600, 495, 495);
  cmdZoom_[0] = Button("cmdZoom(0)", "+", Frame2_, 720, 600, 495, 495);
  lblZoom_ = Label("lblZoom", "Zoom: 1", Frame2_, 120, 1200, 1215, 255);
  lblZoom_->setAlignment(Qt::AlignCenter);
  chkDisp_ = CheckBox(new QCheckBox("Draw Galaxy", Frame2_), "chkDisp", true, 120, 1560, 1215,
                      255);
  chkDDraw_ = CheckBox(new QCheckBox("3D Draw", Frame2_), "chkDDraw", false, 120, 2040, 1815, 255);
  chkEscapeNull_ =
      CheckBox(new WrapCheckBox("Null Escaped Stars (clean up simulation)", Frame2_),
               "chkEscapeNull", true, 120, 2400, 1935, 615);

  Frame1_ = Frame("Frame1", "Data", this, 5160, 120, 1935, 3735);
  Label4_ = Label("Label4", "Frame:", Frame1_, 120, 240, 735, 255);
  lblFrame_ = Counter("lblFrame", Frame1_, 720, 240, 1095, 255);
  Label5_ = Label("Label5", "Stars:", Frame1_, 120, 600, 735, 255);
  lblSC_ = Counter("lblSC", Frame1_, 720, 600, 1095, 255);
  Label7_ = Label("Label7", "Hours:", Frame1_, 120, 960, 615, 255);
  lblHours_ = Counter("lblHours", Frame1_, 720, 960, 1095, 255);
  txtSaveState_ = TextBox("txtSaveState", "snapshot.txt", Frame1_, 240, 2640, 1455, 285);
  cmdSaveState_ = Button("cmdSaveState", "Save State", Frame1_, 240, 3000, 735, 495);
  cmdOpenState_ = Button("cmdOpenState", "Open State", Frame1_, 960, 3000, 735, 495);

  lblHelp_ = GreyLabel("lblHelp", "Ready.", this);
  PlaceTwips(lblHelp_, 120, 3960, 6975, 255);
  QPalette pal = lblHelp_->palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  lblHelp_->setPalette(pal);
  // These are the five labels whose text changes at run time, through ShowLive; the other labels
  // keep the text they were built with.
  for (QLabel* live : {lblFrame_, lblSC_, lblHours_, lblZoom_, lblHelp_}) MakeLive(live);
}

void ControlsWindow::SetFocusOrder() {
  QWidget* order[] = {cmdZoom_[1], cmdZoom_[0], txtSpread_,  txtG_,         txtSC_,
                      cmdGo_,      chkDisp_,    chkPause_,   chkEscapeNull_, chkSave_,
                      txtSave_,    txtFreq_,    cmdSet_,     chkDDraw_,     cmdSaveState_,
                      txtSaveState_, cmdOpenState_};
  // Each call links one neighbouring pair, so the 17 controls need 16 calls; the bound i + 1 stops
  // before reading past the last one.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  cmdZoom_[1]->setFocus();
}


void ControlsWindow::Wire() {
  connect(cmdGo_, &QPushButton::clicked, this, [this] { cmdGo_Click(); });
  // The toggled signal also comes when code changes the box, so the session follows the check mark
  // however it was set.
  connect(chkPause_, &QCheckBox::toggled, this, [this] { chkPause_Click(); });
  connect(chkSave_, &QCheckBox::toggled, this, [this] { chkSave_Click(); });
  connect(chkEscapeNull_, &QCheckBox::toggled, this, [this] { chkEscapeNull_Click(); });
  // A line due before any galaxy named a log goes to the file the box names at that moment.
  connect(txtSave_, &QLineEdit::textChanged, this,
          [this](const QString& text) { session_.SetLogFileWhileUnset(text.toStdString()); });
  connect(cmdSet_, &QPushButton::clicked, this, [this] { cmdSet_Click(); });
  connect(cmdSaveState_, &QPushButton::clicked, this, [this] { cmdSaveState_Click(); });
  connect(cmdOpenState_, &QPushButton::clicked, this, [this] { cmdOpenState_Click(); });
  // The index is captured by value: the loop variable is gone by the time a button is clicked.
  for (int i = 0; i < 2; ++i)
    connect(cmdZoom_[i], &QPushButton::clicked, this, [this, i] { cmdZoom_Click(i); });
  connect(&tmrGo_, &QTimer::timeout, this, [this] { tmrGo_Timer(); });
  connect(&tmrHelp_, &QTimer::timeout, this, [this] { tmrHelp_Timer(); });
  connect(&picSpace_, &SpacePicture::clicked, this, [this] { picSpace_Click(); });

  const std::pair<QWidget*, const char*> help[] = {
      {cmdGo_, "Creates a new galaxy with specified settings."},
      {txtSC_, StarsHelp},
      {Label1_, StarsHelp},
      {txtG_, GravityHelp},
      {Label2_, GravityHelp},
      {txtSpread_, SpreadHelp},
      {Label3_, SpreadHelp},
      {chkPause_, "Pauses the simulation in order to free up the CPU."},
      {cmdZoom_[0], ZoomHelp},
      {cmdZoom_[1], ZoomHelp},
      {lblZoom_, "Zoom Factor. Higher the number, the more zoomed out you are."},
      {chkDisp_, "Turns on and off drawing the galaxy. Off = faster calculation."},
      {chkEscapeNull_, "Removes escaped stars from calculation. (less wasted CPU time)"},
  };
  for (const auto& [control, text] : help) {
    // Moves with no button held must reach the control too.
    control->setMouseTracking(true);
    // Moves over these controls now pass through eventFilter first, which finds the help text by
    // the control's address.
    control->installEventFilter(this);
    hoverHelp_[control] = text;
  }
}

bool ControlsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    const auto it = hoverHelp_.find(watched);
    if (it != hoverHelp_.end()) DispHelp(it->second);
  }
  // The event is passed on after the help is shown, so the control still handles the move itself.
  return QWidget::eventFilter(watched, event);
}

void ControlsWindow::Form_Load() {
  // The session starts with the boxes' initial states: culling on, logging off.
  session_.SetCulling(chkEscapeNull_->isChecked());
  session_.SetLogging(chkSave_->isChecked());
  // The box got its first text before Wire connected it, so textChanged never reported that text;
  // it is handed over here.
  session_.SetLogFileWhileUnset(Text(txtSave_));
  tmrHelp_.start();  // on in the layout: it puts "Ready." back about 3 s after start
}

// The count is raised around the call because a modal dialog runs its own event loop, in which
// timers and queued calls still arrive. tmrGo_Timer and FrameDone read it and start no step
// meanwhile. It is a count and not a flag, so that an inner dialog's end does not hide an outer
// one that is still open.
bool ControlsWindow::Confirm(Question question) {
  ++dialogsOpen_;
  const bool yes = dialogs_.YesNo(this, std::string(QuestionText(question)));
  --dialogsOpen_;
  return yes;
}

bool ControlsWindow::AskYesNo(QWidget* window, const std::string& question) {
  ++dialogsOpen_;
  const bool yes = dialogs_.YesNo(window, question);
  --dialogsOpen_;
  return yes;
}

CloseAnswer ControlsWindow::AskSaveOrQuit(QWidget* window, const std::string& question) {
  ++dialogsOpen_;
  const CloseAnswer answer = dialogs_.SaveOrQuit(window, question);
  --dialogsOpen_;
  return answer;
}

// The dialog's answer is returned unchanged, so an empty optional stays distinct from an empty
// text.
std::optional<std::string> ControlsWindow::StartingHours() {
  ++dialogsOpen_;
  std::optional<std::string> answer = dialogs_.Input(this, std::string(StartingHoursPrompt));
  --dialogsOpen_;
  return answer;
}

// Called with an empty list too, after commands that went well: the timer must follow the session
// in either case. Several problems give one message box each, in order. A problem tied to a text
// box is worded by BoxMessage, any other brings its own message.
void ControlsWindow::Report(const std::vector<Problem>& problems) {
  for (const Problem& p : problems) {
    ++dialogsOpen_;
    dialogs_.Message(this, p.entry ? BoxMessage(*p.entry) : p.message);
    --dialogsOpen_;
  }
  SyncFrameTimer();
}

// Brings the timer in line with the session and can be called at any time. While a step runs, a
// resting timer is left alone, since FrameDone calls Report, which comes back here once the step
// is finished.
void ControlsWindow::SyncFrameTimer() {
  // Switching a running timer on again would restart its interval; only a change is passed on.
  if (!session_.FramesOn()) {
    tmrGo_.stop();
  } else if (!tmrGo_.isActive() && !session_.Stepping()) {
    tmrGo_.start();
  }
}

void ControlsWindow::cmdGo_Click() {
  GalaxyEntries e;
  e.stars = Text(txtSC_);
  e.gravity = Text(txtG_);
  e.spread = Text(txtSpread_);
  e.logFile = Text(txtSave_);
  e.logEvery = Text(txtFreq_);
  const Result<GalaxyDef> def = ReadGalaxyEntries(e);
  // Bad entries end the command before the session is touched, so the current galaxy goes on as it
  // was.
  if (!def.has_value()) {
    Report(def.problems());
    return;
  }
  const Result<> made = session_.NewGalaxy(*def, *this);
  if (made.has_value()) {
    // The new galaxy came from no snapshot and has not been saved to one, so both names are
    // forgotten and saving over an existing file asks again.
    openedFrom_.clear();
    savedTo_.clear();
    emit galaxyRestarted();
  }
  Report(made.problems());
}

void ControlsWindow::tmrGo_Timer() {
  // A tick under a message box is dropped, as one under a question is by the session.
  if (dialogsOpen_ > 0) return;
  // The step runs on the session's thread, so that this one answers the user meanwhile. A tick
  // due before it ends rests the timer, and the frame's end starts the next frame at once.
  if (session_.Stepping()) {
    dueWhileStepping_ = true;
    tmrGo_.stop();
    return;
  }
  const bool started = session_.StartTick([this] {
    // The callback comes from the session's thread, where widgets must not be touched. The queued
    // call makes FrameDone run on this window's thread, from its event loop.
    QMetaObject::invokeMethod(this, [this] { FrameDone(); }, Qt::QueuedConnection);
  });
  if (!started) SyncFrameTimer();  // paused: the frames stop
}

// Finishing the tick comes first: DispStars refuses to draw the session's stars while a step is
// under way. The timer is looked at after Report, which may have started or stopped it.
void ControlsWindow::FrameDone() {
  const Result<bool> tick = session_.FinishTick();
  if (tick.value()) {
    DispStars();
    if (chkDDraw_->isChecked()) ViewStars();
    emit frameShown();
  }
  Report(tick.problems());
  // A frame longer than the timer's interval found the timer due: the next one starts now, as
  // it would have at once. Shorter frames keep the interval's pace.
  if (std::exchange(dueWhileStepping_, false) && tmrGo_.isActive() && dialogsOpen_ == 0)
    tmrGo_Timer();
}

void ControlsWindow::chkPause_Click() {
  if (chkPause_->isChecked()) {
    // The session changes before the timer is synchronised, because SyncFrameTimer decides by what
    // the session then answers.
    session_.Pause();
    SyncFrameTimer();
    DispHelp(PausedHelp);
  } else {
    session_.Resume();
    SyncFrameTimer();
    DispHelp(ResumedHelp);
  }
}

void ControlsWindow::DispHelp(std::string_view text) {
  ShowLive(lblHelp_, Q(text));
  tmrHelp_.stop();  // off and on: the 3000 ms start again from now
  tmrHelp_.start();
}

void ControlsWindow::tmrHelp_Timer() {
  ShowLive(lblHelp_, Q(StatusText(session_.Status())));
  // Stopping here makes the repeating timer fire once for each DispHelp: the status text stays
  // until the next help text starts the wait again.
  tmrHelp_.stop();
}

void ControlsWindow::chkSave_Click() {
  const bool on = chkSave_->isChecked();
  session_.SetLogging(on);
  txtSave_->setEnabled(on);
  txtFreq_->setEnabled(on);
}

void ControlsWindow::chkEscapeNull_Click() { session_.SetCulling(chkEscapeNull_->isChecked()); }

// The session may put questions to the user through this window, hence the second argument.
void ControlsWindow::cmdSet_Click() { Report(session_.SetLogFile(Text(txtSave_), *this).problems()); }

void ControlsWindow::cmdSaveState_Click() { SaveSnapshot(); }

// Returns true only when the file was written; a No to the replace question and a failed save both
// give false, the No without a message.
bool ControlsWindow::SaveSnapshot() {
  const std::string file = Text(txtSaveState_);
  std::error_code error;
  // With the error argument a failed lookup yields a kind instead of an exception. If the kind
  // cannot be determined, no question is asked and the save itself reports what goes wrong.
  const auto kind = std::filesystem::status(file, error).type();
  // A name not yet set is empty and matches nothing, so it is ruled out before the files are
  // compared.
  const auto named = [&file](const std::string& kept) { return !kept.empty() && SameFile(kept, file); };
  // Saving again over the file this galaxy was opened from, or last saved to, needs no question.
  // For example, after a save to snapshot.txt a second save there goes straight through, but after
  // New Galaxy it asks.
  const bool ours = named(openedFrom_) || named(savedTo_);
  // A folder is refused by Save State itself, in its own words.
  if (kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::none &&
      kind != std::filesystem::file_type::directory && !ours) {
    ++dialogsOpen_;
    const bool replace = dialogs_.YesNoKeeping(this, ReplaceQuestion(file));
    --dialogsOpen_;
    if (!replace) return false;
  }
  const Result<> saved = session_.SaveState(file);
  Report(saved.problems());
  if (!saved.ok()) return false;
  savedTo_ = file;
  // The kept state is read only after a successful save, when it is the one just written.
  DispHelp(SavedText(session_.LastKept()->frame, file));
  return true;
}

void ControlsWindow::cmdOpenState_Click() {
  OpenEntries e;
  e.gravity = Text(txtG_);
  e.logEvery = Text(txtFreq_);
  const Result<OpenDef> def = ReadOpenEntries(e);
  if (!def.has_value()) {
    Report(def.problems());
    return;
  }
  const std::string file = Text(txtSaveState_);
  const Result<> opened = session_.OpenState(file, *def, *this);
  // A missing file restarts the run state too, as it always has: only a file that cannot be
  // used, or a No, leaves the galaxy and its view as they were.
  const bool missing = !opened.has_value() && !opened.declined() && !opened.problems().empty() &&
                       opened.First().message.starts_with("Cannot find file ");
  if (opened.has_value() || missing) emit galaxyRestarted();
  if (opened.has_value()) {
    openedFrom_ = file;
    savedTo_.clear();
    // lastStar is the index of the last row, so 0 still means one star and a negative value means
    // none.
    if (session_.Stars().lastStar < 0) DispHelp(NoStarText(file));
  }
  Report(opened.problems());
}

void ControlsWindow::cmdZoom_Click(int index) {
  if (index == 0) session_.ZoomIn();
  if (index == 1) session_.ZoomOut();
  // The label is written after the zoom has changed, so it shows the new factor. If a step is
  // running, DispStars may leave the picture as it is, and the frame's end then draws it at the
  // new zoom.
  ShowLive(lblZoom_, Q(ZoomLabel(session_.Run().Zoom)));
  DispStars();
}

void ControlsWindow::picSpace_Click() { DispStars(); }

// With drawing switched off the counters stand still as well as the picture. A galaxy supplied by
// shown_ takes precedence over the session's own, and can be drawn during a step because the
// session's table is then not read.
void ControlsWindow::DispStars() {
  if (!chkDisp_->isChecked()) return;
  const std::optional<ShownGalaxy> other = shown_ ? shown_() : std::nullopt;
  // The stars are the step's until its frame ends, and that end draws them (FrameDone).
  if (!other && session_.Stepping()) return;
  const StarTable& stars = other ? *other->stars : session_.Stars();
  const RunState& run = other ? other->run : session_.Run();
  const CounterTexts t = Counters(run, stars);
  ShowLive(lblFrame_, Q(t.frame));
  ShowLive(lblSC_, Q(t.stars));
  ShowLive(lblHours_, Q(t.hours));
  picSpace_.DrawPlan(stars, run);
}

bool ControlsWindow::DrawsPerspective() const { return chkDDraw_->isChecked(); }

// Lets a caller open something with this window answering the session's questions. The picture is
// refreshed whether or not it worked, after the problems have been shown.
void ControlsWindow::OpenFrom(const std::function<Result<>(Session&, Questions&)>& open) {
  Report(open(session_, *this).problems());
  DispStars();
}

void ControlsWindow::ViewStars() { frmView_.ViewStars(); }

}  // namespace galaxy
