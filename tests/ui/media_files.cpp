/*
 * Produces test media on request and measures sound, frames and pictures. A request maps the kind
 * to a file name, returns the file if it exists, and otherwise runs ffmpeg with that kind's
 * arguments or writes plain text. The measuring functions keep no state and report unreadable
 * input by value: 0.0 for sound, -1 for a frame.
 */
#include "media_files.h"

#include <QFile>
#include <QImage>
#include <QVideoFrame>
#include <QProcess>
#include <QSet>
#include <QStringList>

#include <cmath>

namespace {

// The name is also the key by which Path finds an existing file, so no two kinds may share one.
QString FileNameFor(MediaKind kind) {
  switch (kind) {
    case MediaKind::Wav: return "tone.wav";
    case MediaKind::Mp3: return "tone.mp3";
    case MediaKind::OggVorbis: return "tone.ogg";
    case MediaKind::Flac: return "tone.flac";
    case MediaKind::Mp4H264: return "clip.mp4";
    case MediaKind::NumberedFrames: return "numbered.mp4";
    case MediaKind::FullHdVideo: return "full-hd.mp4";
    case MediaKind::NotMedia: return "not-media.wav";
    case MediaKind::LongWav: return "long-tone.wav";
    case MediaKind::LongVideo: return "long-clip.mp4";
    case MediaKind::LongWav48k: return "long-tone-48k.wav";
  }
  return {};
}

QStringList EncoderArguments(MediaKind kind) {
  const QString tone = "sine=frequency=440:duration=2";
  switch (kind) {
    case MediaKind::Wav: return {"-f", "lavfi", "-i", tone, "-c:a", "pcm_s16le"};
    case MediaKind::Mp3: return {"-f", "lavfi", "-i", tone, "-c:a", "libmp3lame"};
    case MediaKind::OggVorbis: return {"-f", "lavfi", "-i", tone, "-c:a", "libvorbis"};
    case MediaKind::Flac: return {"-f", "lavfi", "-i", tone, "-c:a", "flac"};
    case MediaKind::Mp4H264:
      return {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi",
              "-i", tone, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"};
    case MediaKind::NumberedFrames:
      // Frame N gets luma 16 + 8 * N, so the 20 frames run from 16 to 168, within video range. The
      // number is drawn in the centre, leaving the corners plain grey for FrameNumberShown.
      return {"-f", "lavfi", "-i", "color=size=160x120:rate=10:duration=2",
              "-vf", "geq=lum='16+8*N':cb=128:cr=128,drawtext=text='%{frame_num}':fontsize=48:"
                     "fontcolor=white:x=(w-tw)/2:y=(h-th)/2",
              "-c:v", "libx264", "-g", "1000", "-pix_fmt", "yuv420p"};
    case MediaKind::FullHdVideo:
      return {"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=10:duration=2", "-c:v", "libx264",
              "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    case MediaKind::LongWav:
      return {"-f", "lavfi", "-i", "sine=frequency=440:duration=20", "-c:a", "pcm_s16le"};
    case MediaKind::LongVideo:
      return {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=20", "-f", "lavfi",
              "-i", "sine=frequency=440:duration=20", "-c:v", "libx264", "-preset", "ultrafast",
              "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"};
    case MediaKind::LongWav48k:
      return {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=30", "-c:a",
              "pcm_s16le"};
    case MediaKind::NotMedia: break;
  }
  return {};
}

}  // namespace

double WavRms(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0.0;
  const QByteArray bytes = file.readAll();
  const qsizetype data = bytes.indexOf("data");
  if (data < 0) return 0.0;
  // Skips the 4-byte tag and the 4-byte size after it: a tag at 36 puts the first sample at 44.
  // The count comes from the file's length, and is not positive if nothing follows the header.
  const qsizetype first = data + 8, count = (bytes.size() - first) / 2;
  double energy = 0.0;
  for (qsizetype index = 0; index < count; ++index) {
    // Samples are little-endian. Going through quint8 stops a low byte of 0x80 or more from being
    // sign-extended into the high one; bytes 00 80 give -32768.
    const auto low = quint8(bytes[first + 2 * index]), high = quint8(bytes[first + 2 * index + 1]);
    const double sample = qint16(quint16(low | (high << 8)));
    energy += sample * sample;
  }
  return count > 0 ? std::sqrt(energy / double(count)) : 0.0;
}

int FrameNumberShown(const QVideoFrame& frame) {
  const QImage image = frame.toImage();
  if (image.isNull()) return -1;
  // Frame 3 has grey of about 28, and 28 / 9.315 = 3.006 rounds to 3. Rounding absorbs coding
  // errors of up to about 4 grey levels.
  return int(std::lround(qGray(image.pixel(4, 4)) / kFrameGreyStep));
}

int DistinctColours(const QImage& image) {
  QSet<QRgb> colours;
  // A 160x120 picture is sampled at 40 * 30 = 1200 points; a null image has no rows and gives 0.
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
  return int(colours.size());
}

QString MediaFiles::Path(MediaKind kind) {
  const QString path = dir_.filePath(FileNameFor(kind));
  if (QFile::exists(path)) return path;
  return Make(kind, path);
}

QString MediaFiles::Make(MediaKind kind, const QString& path) {
  if (kind == MediaKind::NotMedia) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write("This is plain text, not a sound.\n");
    return path;
  }
  QProcess ffmpeg;
  // The path comes last because ffmpeg applies options to the file named after them.
  ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} +
                             EncoderArguments(kind) + QStringList{path});
  // The wait also fails if ffmpeg could not be started or runs past 60 seconds. The exit code
  // means something only after a normal exit, so that is tested first.
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
      ffmpeg.exitCode() != 0) {
    qWarning("ffmpeg failed for %s: %s", qPrintable(path), ffmpeg.readAllStandardError().constData());
    return {};
  }
  return path;
}
