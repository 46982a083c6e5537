#pragma once
// Video frames are painted by the processor into the video window, never
// through OpenGL.
//
// Qt 6.4.2's video window renders through OpenGL wherever the platform
// offers it, and sets its renderer up only when it is first shown: it makes
// a GL context, compiles its shaders and hands the context to the GStreamer
// backend's video sink, which then makes a GL context of its own, rebuilds
// its sink element for GL memory and flushes the pipeline. Where GL is
// drawn in software (Mesa's llvmpipe, under Xvfb or without a GPU driver)
// that put about 450 ms between the first Play of the first video and its
// first sound, against about 140 ms for any later Play. The GL driver, once
// loaded, stays for the rest of the run: about 80 MB (LLVM's code, the
// driver, their caches) after a single video; and a 1080p clip drawn by
// llvmpipe took about four times the processor time of the painted one.
// The decoders are software ones and hand over frames in memory, so
// painting costs a conversion of each frame and no GL at all.
//
// Set on every widget window (Qt::AA_ForceRasterWidgets), which the other
// windows never needed: they paint with QPainter and hold no GL widget.
//
// Remove when: the video window sets its renderer up before it is first
// shown and lets the GL driver go with it, or the platform's GL is never a
// software one (compare bench/run-all.sh's first-Play and memory figures
// with the attribute off).

// Must run before the first window is created.
void PaintVideoInSoftware();
