#pragma once
// Which Qt Multimedia backend plays the user's media.
//
// GStreamer: with Debian's base, good, libav and pulseaudio plugin packages
// it opens WAV, MP3, Ogg Vorbis, FLAC and MP4/H.264, and it plays (silently)
// when no sound server or audio device exists. Qt 6.4's FFmpeg backend, a
// technology preview, crashes when it plays without an audio device, and a
// misspelt backend name aborts the process, so the choice is not left to
// the environment.
//
// Remove when: Qt's FFmpeg backend (stable from Qt 6.5) plays without an
// audio device; then the platform's default may stand.

inline constexpr const char* kMediaBackend = "gstreamer";

// Must run before the first use of Qt Multimedia.
void ChooseMediaBackend();
