#include "ui/controls_window.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>

#include "core/run_control.h"
#include "ui/dialogs.h"
#include "ui/wrap_check_box.h"
#include "views/space_picture.h"
#include "views/twips.h"
#include "views/viewer_window.h"
#include "views/window_style.h"

namespace galaxy {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Names a control after its layout entry and puts it at its place, in twips.
template <class Control>
Control* Placed(Control* control, const char* name, double l, double t, double w, double h) {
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
  QLabel* c = GreyLabel(name, "0", parent);
  c->setFont(QFont("Times New Roman", 12, QFont::Normal));
  return Placed(c, name, l, t, w, h);
}

}  // namespace

ControlsWindow::ControlsWindow(Dialogs& dialogs)
    : QWidget(nullptr, FixedWindowFlags()), dialogs_(dialogs), tmrGo_(this), tmrHelp_(this) {
  setObjectName("Controls");
  setWindowTitle("Controls");
  setFixedSize(Px(7215), Px(4275));
  BuildLayout();
  SetFocusOrder();

  tmrGo_.setObjectName("tmrGo");
  tmrGo_.setTimerType(Qt::PreciseTimer);
  tmrGo_.setInterval(1);
  tmrHelp_.setObjectName("tmrHelp");
  tmrHelp_.setInterval(3000);

  engine_ = std::make_unique<Engine>(*this);
  Wire();
  Form_Load();
}

ControlsWindow::~ControlsWindow() {
  tmrGo_.stop();
  tmrHelp_.stop();
}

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
}

void ControlsWindow::SetFocusOrder() {
  QWidget* order[] = {cmdZoom_[1], cmdZoom_[0], txtSpread_,  txtG_,         txtSC_,
                      cmdGo_,      chkDisp_,    chkPause_,   chkEscapeNull_, chkSave_,
                      txtSave_,    txtFreq_,    cmdSet_,     chkDDraw_,     cmdSaveState_,
                      txtSaveState_, cmdOpenState_};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  cmdZoom_[1]->setFocus();
}

void ControlsWindow::Wire() {
  Engine& e = *engine_;
  connect(cmdGo_, &QPushButton::clicked, this, [&e] { e.cmdGo_Click(); });
  connect(chkPause_, &QCheckBox::toggled, this, [&e] { e.chkPause_Click(); });
  connect(chkSave_, &QCheckBox::toggled, this, [&e] { e.chkSave_Click(); });
  connect(cmdSet_, &QPushButton::clicked, this, [&e] { e.cmdSet_Click(); });
  connect(cmdSaveState_, &QPushButton::clicked, this, [&e] { e.cmdSaveState_Click(); });
  connect(cmdOpenState_, &QPushButton::clicked, this, [&e] { e.cmdOpenState_Click(); });
  for (int i = 0; i < 2; ++i)
    connect(cmdZoom_[i], &QPushButton::clicked, this, [&e, i] { e.cmdZoom_Click(i); });
  connect(&tmrGo_, &QTimer::timeout, this, [&e] { e.tmrGo_Timer(); });
  connect(&tmrHelp_, &QTimer::timeout, this, [&e] { e.tmrHelp_Timer(); });

  GiveHelp(cmdGo_, [this] { cmdGo_MouseMove(); });
  GiveHelp(txtSC_, [this] { txtSC_MouseMove(); });
  GiveHelp(Label1_, [this] { Label1_MouseMove(); });
  GiveHelp(txtG_, [this] { txtG_MouseMove(); });
  GiveHelp(Label2_, [this] { Label2_MouseMove(); });
  GiveHelp(txtSpread_, [this] { txtSpread_MouseMove(); });
  GiveHelp(Label3_, [this] { Label3_MouseMove(); });
  GiveHelp(chkPause_, [this] { chkPause_MouseMove(); });
  for (int i = 0; i < 2; ++i) GiveHelp(cmdZoom_[i], [this, i] { cmdZoom_MouseMove(i); });
  GiveHelp(lblZoom_, [this] { lblZoom_MouseMove(); });
  GiveHelp(chkDisp_, [this] { chkDisp_MouseMove(); });
  GiveHelp(chkEscapeNull_, [this] { chkEscapeNull_MouseMove(); });
}

void ControlsWindow::GiveHelp(QWidget* control, std::function<void()> handler) {
  // Moves with no button held must reach the control too.
  control->setMouseTracking(true);
  control->installEventFilter(this);
  hoverHelp_[control] = std::move(handler);
}

bool ControlsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    const auto it = hoverHelp_.find(watched);
    if (it != hoverHelp_.end()) it->second();
  }
  return QWidget::eventFilter(watched, event);
}

void ControlsWindow::Form_Load() {
  engine_->Form_Load();
  tmrHelp_.start();  // on in the layout: it puts "Ready." back about 3 s after start
}

void ControlsWindow::AttachViews(SpacePicture* picSpace, ViewerWindow* viewer) {
  if (picSpace_) disconnect(picSpace_, &SpacePicture::clicked, this, nullptr);
  picSpace_ = picSpace;
  viewer_ = viewer;
  if (picSpace_) connect(picSpace_, &SpacePicture::clicked, this, [this] { picSpace_Click(); });
}

std::string ControlsWindow::Text(Box box) {
  switch (box) {
    case Box::Stars: return txtSC_->text().toStdString();
    case Box::Gravity: return txtG_->text().toStdString();
    case Box::Spread: return txtSpread_->text().toStdString();
    case Box::DefFile: return txtSave_->text().toStdString();
    case Box::SaveFreq: return txtFreq_->text().toStdString();
    case Box::SnapshotName: return txtSaveState_->text().toStdString();
  }
  return {};
}

bool ControlsWindow::Checked(Check check) {
  switch (check) {
    case Check::Save: return chkSave_->isChecked();
    case Check::Pause: return chkPause_->isChecked();
    case Check::EscapeNull: return chkEscapeNull_->isChecked();
    case Check::DDraw: return chkDDraw_->isChecked();
  }
  return false;
}

void ControlsWindow::SetTimer(Timer timer, bool on) {
  QTimer& t = timer == Timer::Go ? tmrGo_ : tmrHelp_;
  // Switching a running timer on again leaves its interval running; off and on restarts it.
  if (!on) {
    t.stop();
  } else if (!t.isActive()) {
    t.start();
  }
}

void ControlsWindow::SetLogBoxesEnabled(bool enabled) {
  txtSave_->setEnabled(enabled);
  txtFreq_->setEnabled(enabled);
}

void ControlsWindow::SetHelpLine(const std::string& text) { lblHelp_->setText(Q(text)); }

void ControlsWindow::SetZoomLabel(const std::string& text) { lblZoom_->setText(Q(text)); }

bool ControlsWindow::AskYesNo(const std::string& question) {
  return dialogs_.YesNo(this, question);
}

void ControlsWindow::ShowMessage(const std::string& text, Trouble) { dialogs_.Message(this, text); }

std::optional<std::string> ControlsWindow::AskText(const std::string& prompt) {
  return dialogs_.Input(this, prompt);
}

float ControlsWindow::Clock() {
  return static_cast<float>(QTime::currentTime().msecsSinceStartOfDay()) / 1000.0f;
}

void ControlsWindow::DispStars() {
  if (!chkDisp_->isChecked()) return;
  const CounterTexts t = Counters(engine_->Run(), engine_->Stars());
  lblFrame_->setText(Q(t.frame));
  lblSC_->setText(Q(t.stars));
  lblHours_->setText(Q(t.hours));
  if (picSpace_) picSpace_->DrawPlan(engine_->Stars(), engine_->Run());
}

void ControlsWindow::ViewStars() {
  if (viewer_) viewer_->ViewStars();
}

void ControlsWindow::picSpace_Click() { DispStars(); }

void ControlsWindow::cmdGo_MouseMove() {
  engine_->DispHelp("Creates a new galaxy with specified settings.");
}
void ControlsWindow::txtSC_MouseMove() {
  engine_->DispHelp("Sets the number of stars in the new galaxy. (more = slower)");
}
void ControlsWindow::Label1_MouseMove() { txtSC_MouseMove(); }
void ControlsWindow::txtG_MouseMove() {
  engine_->DispHelp("Sets the gravitational constant. Higher number = more gravity.");
}
void ControlsWindow::Label2_MouseMove() { txtG_MouseMove(); }
void ControlsWindow::txtSpread_MouseMove() {
  engine_->DispHelp("The size of the area in which the stars are generated.");
}
void ControlsWindow::Label3_MouseMove() { txtSpread_MouseMove(); }
void ControlsWindow::chkPause_MouseMove() {
  engine_->DispHelp("Pauses the simulation in order to free up the CPU.");
}
void ControlsWindow::cmdZoom_MouseMove(int) {
  engine_->DispHelp("Use these keys to zoom in and out.");
}
void ControlsWindow::lblZoom_MouseMove() {
  engine_->DispHelp("Zoom Factor. Higher the number, the more zoomed out you are.");
}
void ControlsWindow::chkDisp_MouseMove() {
  engine_->DispHelp("Turns on and off drawing the galaxy. Off = faster calculation.");
}
void ControlsWindow::chkEscapeNull_MouseMove() {
  engine_->DispHelp("Removes escaped stars from calculation. (less wasted CPU time)");
}

}  // namespace galaxy
