#pragma once
// The window a video plays in, made the first time a video is opened and
// kept for the next one: it belongs to the media player control, stays
// beside the main window (see video_window_placer.h), shows only while a
// video plays, and tells when the window manager closes it and when a new
// frame reaches its screen.

#include <QObject>
#include <QString>

class QMediaPlayer;
class QVideoFrame;
class QVideoWidget;
class QWidget;
class TVideoWindowPlacer;

class TVideoWindow : public QObject {
  Q_OBJECT

 public:
  // `owner` is the control the window belongs to; its window is the main
  // window the video keeps beside.
  explicit TVideoWindow(QWidget& owner);

  // Shows the video of the freshly opened `player` in the window, titled
  // with the name of `fileName` and sized for the video.
  void Attach(QMediaPlayer& player, const QString& fileName);
  // Brings the window up once `player`'s video plays.
  void ShowWhilePlaying(const QMediaPlayer& player);
  // Hides the window, leaving it no picture of the closed video.
  void Release();

  bool Shown() const;
  // None until a video has been opened.
  QVideoWidget* Widget() const { return window_; }

 signals:
  void FrameShown(const QVideoFrame& frame);
  // The window manager's close (its button, Alt+F4).
  void Closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Create();

  QWidget& owner_;
  QVideoWidget* window_ = nullptr;
  TVideoWindowPlacer* placer_ = nullptr;  // the window's, deleted with it
};
