#pragma once
// Media files made by the test itself with ffmpeg, in a temporary folder:
// two seconds of tone in each sound format, twenty seconds of it as WAV
// (and thirty at 48 kHz, a rate the sound server resamples), a short H.264
// clip with sound, a clip of numbered frames, a 1920x1080 clip, twenty
// seconds of a small clip with sound, and a file that only claims to be media.

#include <QString>
#include <QTemporaryDir>

enum class MediaKind {
  Wav, Mp3, OggVorbis, Flac, Mp4H264, NumberedFrames, FullHdVideo, NotMedia, LongWav,
  LongVideo, LongWav48k
};

class MediaFiles {
 public:
  // The file of that kind, made on first request; empty if ffmpeg failed.
  QString Path(MediaKind kind);
  // A name in the folder that no file has.
  QString MissingPath() const { return dir_.filePath("no-such-file.wav"); }

 private:
  QString Make(MediaKind kind, const QString& path);

  QTemporaryDir dir_;
};

// Duration of every generated file but the long WAV and the long clip.
inline constexpr int kGeneratedMediaMs = 2000;
inline constexpr int kLongWavMs = 20000;
inline constexpr int kLongWav48kMs = 30000;

// The numbered clip: 10 frames a second, H.264 with one key frame, frame n
// showing its number and, for the test to read, a grey of brightness
// n * kFrameGreyStep (full-range 0 .. 255) around it.
inline constexpr int kNumberedFramesPerSecond = 10;
inline constexpr double kFrameGreyStep = 8 * 255 / 219.0;
// Root mean square of a 16-bit PCM WAV file's samples, 0 .. 32768.
double WavRms(const QString& path);

// The number of a frame of the numbered clip, read from its corner.
class QVideoFrame;
int FrameNumberShown(const QVideoFrame& frame);
// The colours in a picture, looked at every 4 pixels: the clips' test
// pattern shows bars of several, where a window left unpainted shows one.
class QImage;
int DistinctColours(const QImage& image);
