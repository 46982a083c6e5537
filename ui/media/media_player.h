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

#include "media_button_row.h"
#include "media_opening.h"
#include "media_transport.h"
#include "video_window.h"

#include <QString>
#include <QWidget>

#include <memory>

class QAudioOutput;
class TGstStreamVolume;
class QMediaPlayer;
class QToolButton;
class QVideoWidget;

// Made of parts: the buttons (media_button_row.h), what they do to the open
// media (media_transport.h), the open (media_opening.h) and the video's
// window (video_window.h); it keeps the open media and its gain.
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
  bool Opening() const { return opening_.Opening(); }
  // Makes an open under way give up: its waits end at once, and it returns
  // with no media open and no error. For a window that closes while a file
  // is slow to answer.
  void GiveUpOpening() { opening_.GiveUp(); }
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
  QToolButton* Button(TMediaButton button) const { return buttons_.Button(button); }
  // The window a video plays in; none until a video has been opened.
  QVideoWidget* VideoWindow() const { return video_.Widget(); }

  // Sound without frames steps by this much; video steps by one frame from
  // the frame on screen.
  static constexpr qint64 kSoundStepMs = TMediaTransport::kSoundStepMs;
  // Longest wait for the backend to accept or refuse a file.
  static constexpr int kOpenTimeoutMs = TMediaOpening::kTimeoutMs;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QMediaPlayer* MakePlayer();
  void Adopt(QMediaPlayer& player);
  void Press(TMediaButton button);
  void Mute(bool muted);
  void TellGainAgain();

  TMediaButtonRow buttons_;
  TMediaOpening opening_;
  TVideoWindow video_;
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audioOutput_ = nullptr;
  std::unique_ptr<TMediaTransport> transport_;  // the open media's
  std::unique_ptr<TGstStreamVolume> streamVolume_;  // where the gain goes
  QString fileName_;
  int deviceId_ = 0;
  int opensDone_ = 0;
  float volume_ = 1.0f;
};
