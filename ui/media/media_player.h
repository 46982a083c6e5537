#pragma once
// The media player control: nine transport buttons over a QMediaPlayer with
// its QAudioOutput. The user opens a file through the window and plays it
// with these buttons; the window sets its volume from every reading.
//
// Every open makes a new player with its own audio output, the way each
// open gets a device of its own: the late errors a refused file keeps
// sending die with its player instead of reaching the next open. The volume
// asked for last is kept across opens, so a new file sounds at it from its
// first sample.

#include "media_buttons.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QAudioOutput;
class TGstStreamVolume;
class TVideoWindowPlacer;
class QMediaPlayer;
class QToolButton;
class QUrl;
class QVideoFrame;
class QVideoWidget;

// Opening media failed; the message is the backend's own text.
class EMediaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kUnknownMediaError = "Unknown error code";

class TMediaPlayer : public QWidget {
  Q_OBJECT

 public:
  explicit TMediaPlayer(QWidget* parent = nullptr);
  ~TMediaPlayer() override;

  QString FileName() const { return fileName_; }
  void SetFileName(const QString& fileName) { fileName_ = fileName; }

  // Closes any open media, then opens FileName and waits, bounded, for the
  // backend's verdict. Does not start playback. On failure throws
  // EMediaError and leaves no media open. The window stays live while it
  // waits, under a busy cursor: Opening() holds meanwhile.
  void Open();
  bool Opening() const { return opening_; }
  // Makes an open under way give up: its waits end at once, and it returns
  // with no media open and no error. For a window that closes while a file
  // is slow to answer.
  void GiveUpOpening();
  // Stops and releases the open media, if any.
  void Close();

  // Identifies the open media: 0 while nothing is open, a new number for
  // every successful open.
  int DeviceID() const { return deviceId_; }

  // Sets the playback gain, 0 silent .. 1 full: at once for the open media,
  // and for every file opened later until the next call. Full at first.
  void SetVolume(float gain);
  float Volume() const { return volume_; }

  // The open media's player and audio output; none while nothing is open.
  QMediaPlayer* Player() const { return player_; }
  QAudioOutput* AudioOutput() const { return audioOutput_; }
  QToolButton* Button(TMediaButton button) const { return buttons_[ButtonIndex(button)]; }
  // The window a video plays in; none until a video has been opened.
  QVideoWidget* VideoWindow() const { return videoWindow_; }

  // Sound without frames steps by this much; video steps by one frame from
  // the frame on screen.
  static constexpr qint64 kSoundStepMs = 100;
  // Longest wait for the backend to accept or refuse a file.
  static constexpr int kOpenTimeoutMs = 15000;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateButtons();
  void LayOutButtons();
  void UpdateButtons(bool focusFollowsState = false);
  void FocusUndoingButton();
  void Adopt(QMediaPlayer* player, QAudioOutput* output);
  void Press(TMediaButton button);
  void Play();
  void PauseOrResume();
  void Stop();
  void HaltMuted(const std::function<void()>& halt);
  void GoToEnd();
  void StepBy(int steps);
  std::optional<double> FrameRate() const;
  qint64 EndPosition() const;
  void SeekTo(qint64 positionMs);
  void FrameShown(const QVideoFrame& frame);
  std::optional<QString> LoadSource(QMediaPlayer& player, const QUrl& source) const;
  void AttachVideoWindow();
  void ShowVideoWhilePlaying();

  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audioOutput_ = nullptr;
  std::unique_ptr<TGstStreamVolume> streamVolume_;  // where the gain goes
  QVideoWidget* videoWindow_ = nullptr;
  TVideoWindowPlacer* videoPlacer_ = nullptr;  // the video window's, deleted with it
  std::array<QToolButton*, kMediaButtonCount> buttons_{};
  QString fileName_;
  int deviceId_ = 0;
  int opensDone_ = 0;
  bool opening_ = false;
  bool givingUp_ = false;
  float volume_ = 1.0f;
  // The stream time of the frame on screen, and how far frame times run
  // ahead of the player's position; unknown until a frame of the open
  // video has been shown.
  std::optional<qint64> frameOnScreenUs_;
  std::optional<qint64> frameTimeOffsetUs_;
};
