#pragma once
// Module main: the program's one window, TForm1, whose controls come from
// the stored design main.ui, and the routine that sets the media volume.

#include "edit.h"
#include "sample_reader.h"
#include "window_placement.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class TComPort;
class TMediaPlayer;
class TOpenDialog;
class TPacedAccessibility;
class TSilenceWatch;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Creates every control from the stored design, then runs FormCreate; an
  // error from it is shown in the error box before the window appears.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls and components, owned by the window.
  TComPort* ComPort1 = nullptr;
  TEdit* Edit1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QLabel* Label1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  TMediaPlayer* MediaPlayer1 = nullptr;
  QPushButton* Button1 = nullptr;
  QFileDialog* OpenDialog1 = nullptr;
  QLabel* Label5 = nullptr;

  // Handlers. Each one's errors escape to the caller, which shows them
  // (or, for ComPort1RxChar, drops them).
  void ComPort1RxChar(int Count);
  void FormCreate();
  void FormClose();
  void CheckBox1Click();
  void Button1Click();

  // Complete samples the window has taken off the link since it was created.
  std::uint64_t SamplesTaken() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void LoadDesign();
  void UseCaptionTextBackground();
  void ShowReadingNotLive();
  void ShowReadingLive();
  void WatchForSilence();
  void CreateComponents();
  void ConnectHandlers();
  void ReadDecimalSeparator();
  void FollowScreenRefresh();
  void FollowReadingsCheaply();

  TSampleReader* sampleReader_ = nullptr;
  TPacedAccessibility* readingPace_ = nullptr;  // what the reading tells a screen reader
  TSilenceWatch* silenceWatch_ = nullptr;
  std::unique_ptr<TOpenDialog> openDialog_;  // OpenDialog1's, deleted before the window
  std::string decimalSeparator_ = ".";
  TWindowPlacement placement_;
};

// The program's window, set by the entry while it runs.
extern TForm1* Form1;

// Results of SetMediaVolume; callers ignore them.
inline constexpr int kMediaVolumeSet = 0;
inline constexpr int kMediaNotOpen = 1;

// Sets the playback volume of the player's open media: 0 silent .. 1000 full,
// at once. With no media open the player keeps it for the next file it
// opens, and the result says that nothing is open.
int SetMediaVolume(TMediaPlayer* player, int volume);
