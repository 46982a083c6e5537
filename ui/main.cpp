#include "main.h"

#include "cached_paint_style.h"
#include "comport.h"
#include "error_box.h"
#include "legible_colours.h"
#include "media_player.h"
#include "open_dialog.h"
#include "paced_accessibility.h"
#include "port_settings.h"
#include "reading.h"
#include "sample_reader.h"
#include "silence_watch.h"
#include "ui_main.h"
#include "window_accessibility.h"

#include <QApplication>
#include <QAudio>
#include <QCloseEvent>
#include <QScreen>

#include <algorithm>
#include <optional>

TForm1* Form1 = nullptr;

namespace {

constexpr int kVolumeFull = 1000;

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), placement_(*this) {
  TellAsWindow(staticMetaObject);
  ComPort1 = new TComPort(this);
  ComPort1->SetPort(PortSettings::kPortName);
  LoadDesign();
  CreateComponents();
  ConnectHandlers();
  ReadDecimalSeparator();
  ShowingErrors([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::LoadDesign() {
  Ui::TForm1 design;
  design.setupUi(this);
  Edit1 = design.Edit1;
  CheckBox1 = design.CheckBox1;
  Label1 = design.Label1;
  ProgressBar1 = design.ProgressBar1;
  Label2 = design.Label2;
  Label3 = design.Label3;
  Label4 = design.Label4;
  MediaPlayer1 = design.MediaPlayer1;
  Button1 = design.Button1;
  Label5 = design.Label5;
  placement_.Place();
  UseCaptionTextBackground();
  FollowReadingsCheaply();
  qApp->installEventFilter(this);
  // Assistive technology names the text box and the bar after their labels
  // (the labels are their buddies) and gives the reading's unit.
  Edit1->setAccessibleDescription(Label2->text());
  readingPace_ = new TPacedAccessibility(*Edit1, *ProgressBar1, this);
}

// The background is the platform's colour for text on a highlighted
// caption. Colour schemes pick that colour for the highlight, not for the
// window's own text, so the labels' text and the controls' frames are
// coloured to stand out from it; again whenever the scheme changes.
void TForm1::UseCaptionTextBackground() {
  const QPalette scheme = QApplication::palette(this);
  const QPalette colours = WithBackground(scheme, scheme.color(QPalette::HighlightedText));
  setPalette(colours);
  CheckBox1->setPalette(WithVisibleFrames(colours));
  // The reading's controls look disabled once the device is gone, and the
  // media buttons while the media does not allow them.
  const QPalette readingColours = WithVisibleFrames(colours);
  Edit1->setPalette(WithGreyedDisabled(readingColours));
  ProgressBar1->setPalette(WithVisibleFill(readingColours, *ProgressBar1));
  MediaPlayer1->setPalette(WithGreyedDisabled(colours));
}

// The two controls that change with every reading paint from cached
// pixmaps, and the box's digits and separator are laid out without text
// shaping, which they do not need; the font is otherwise the window's.
void TForm1::FollowReadingsCheaply() {
  UseCachedPaints(Edit1);
  UseCachedPaints(ProgressBar1);
  QFont unshaped;
  unshaped.setStyleStrategy(QFont::PreferNoShaping);
  Edit1->setFont(unshaped);
}

void TForm1::CreateComponents() {
  openDialog_ = std::make_unique<TOpenDialog>(this);
  OpenDialog1 = openDialog_->Dialog();
  sampleReader_ = new TSampleReader(*ComPort1, this);
  WatchForSilence();
  FollowScreenRefresh();
}

// A screen shows at most one reading per refresh, so the port announces
// arrivals at most that often; every sample is still taken.
void TForm1::FollowScreenRefresh() {
  const QScreen* shown = screen();
  const qreal rate = shown != nullptr && shown->refreshRate() > 1 ? shown->refreshRate() : 60.0;
  ComPort1->SetNotificationInterval(qMax(1, int(1000.0 / rate)));
}

void TForm1::ConnectHandlers() {
  connect(ComPort1, &TComPort::RxChar, this,
          [this](int count) { IgnoringErrors([&] { ComPort1RxChar(count); }); });
  // clicked comes from the user only, never from setChecked.
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { ShowingErrors([this] { CheckBox1Click(); }); });
  connect(Button1, &QPushButton::clicked, this, [this] { ShowingErrors([this] { Button1Click(); }); });
  connect(ComPort1, &TComPort::DeviceLost, this, &TForm1::ShowReadingNotLive);
}

// The last reading stays in view, greyed, so that nobody takes it for the
// device's present state.
void TForm1::ShowReadingNotLive() {
  Edit1->setEnabled(false);
  ProgressBar1->setEnabled(false);
}

void TForm1::ShowReadingLive() {
  Edit1->setEnabled(true);
  ProgressBar1->setEnabled(true);
}

// The reading is greyed while the device is silent, as when it is gone.
void TForm1::WatchForSilence() {
  silenceWatch_ = new TSilenceWatch(*ComPort1, this);
  connect(silenceWatch_, &TSilenceWatch::Quiet, this, &TForm1::ShowReadingNotLive);
  connect(silenceWatch_, &TSilenceWatch::Live, this, &TForm1::ShowReadingLive);
}

// Takes every complete sample waiting, so none piles up behind the device,
// and shows the newest. The bar is given the level it can hold, because
// QProgressBar ignores a value outside its range instead of holding the
// nearest end; the volume follows what the bar holds.
void TForm1::ComPort1RxChar(int /*Count*/) {
  const std::optional<TRawSample> sample = sampleReader_->TakeNewest();
  if (!sample) return;
  silenceWatch_->Arrived();
  const TReading reading = DecodeSample(sample->First, sample->Second, decimalSeparator_);
  const QString text = QString::fromStdString(reading.VoltText);
  readingPace_->Showing([&] {
    if (Edit1->text() != text) Edit1->setText(text);
    ProgressBar1->setValue(BarPositionForLevel(reading.Level));
  });
  SetMediaVolume(MediaPlayer1, VolumeForPosition(ProgressBar1->value()));
}

std::uint64_t TForm1::SamplesTaken() const { return sampleReader_->SamplesTaken(); }

void TForm1::FormCreate() { ComPort1->Open(); }

void TForm1::FormClose() { ComPort1->Close(); }

void TForm1::CheckBox1Click() { ComPort1->WriteStr(LedCommand(CheckBox1->isChecked())); }

// The window stays live while a file opens; Open pressed again meanwhile
// does nothing, as one file opens at a time.
void TForm1::Button1Click() {
  if (MediaPlayer1->Opening()) return;
  const std::optional<QString> chosen = openDialog_->AskForFile();
  if (!chosen) return;
  MediaPlayer1->SetFileName(*chosen);
  MediaPlayer1->Open();
}

// A failing close is shown, and the window closes all the same: the user
// must always be able to quit, also while a file is slow to open, which
// then gives up (its open() may never return; the port is closed already).
void TForm1::closeEvent(QCloseEvent* event) {
  ShowingErrors([this] { FormClose(); });
  MediaPlayer1->GiveUpOpening();
  event->accept();
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) ReadDecimalSeparator();
  QWidget::changeEvent(event);
}

// A scheme changed while the program runs reaches the application object.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp) UseCaptionTextBackground();
  return QWidget::eventFilter(watched, event);
}

void TForm1::ReadDecimalSeparator() {
  const QString separator = locale().decimalPoint();
  decimalSeparator_ = separator.isEmpty() ? std::string(".") : separator.toStdString();
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FollowScreenRefresh();
  placement_.Shown();
}

void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  placement_.Moved();
}

// Volume 0 .. 1000 is a perceptual knob: it is read as a logarithmic
// volume and converted to the linear gain QAudioOutput takes, as Qt
// recommends for volume controls. 0 is silence and 1000 full gain. The
// player keeps it while nothing is open, for the next file it opens.
int SetMediaVolume(TMediaPlayer* player, int volume) {
  if (player == nullptr) return kMediaNotOpen;
  const double knob = std::clamp(volume, 0, kVolumeFull) / double(kVolumeFull);
  player->SetVolume(static_cast<float>(
      QAudio::convertVolume(knob, QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale)));
  return player->DeviceID() == 0 ? kMediaNotOpen : kMediaVolumeSet;
}
