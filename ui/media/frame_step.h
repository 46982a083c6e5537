#pragma once
// Frame steps of a video. Qt 6.4 has no frame step: a step is a seek to a
// moment inside the wanted frame, counted from the frame on screen, since
// after a pause the frames already decoded still reach the screen and the
// player's position can lag the picture by several frames.

#include <QtGlobal>

// A position in ms inside the frame `frames` away from the one on screen,
// which started at or just before `onScreenUs`, in a video of `frameRate`
// frames a second; never before the first frame.
qint64 FrameStepTarget(qint64 onScreenUs, double frameRate, int frames);

// A position in ms inside the last frame of a video lasting `durationMs`.
// The duration is rounded to the millisecond, so the frame is the one
// playing a millisecond before the end; never before the first frame.
qint64 LastFrameTarget(qint64 durationMs, double frameRate);
