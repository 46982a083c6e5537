#pragma once
// Lets a hidden video window give up the pictures it keeps.
//
// Qt 6.4.2's video window, painting in software, never frees the backing
// store it paints into (not even when it is deleted: a window made for each
// video would keep a screenful each, 8 MB for 1080p), and a hidden window
// keeps its backing stores at the size it last had on screen: two
// screenfuls after a large video, for the rest of the run. Shrunk to a
// pixel and repainted while it is still on screen, both backing stores
// drop to that size. (The frame it showed goes with the closed player.)
//
// Remove when: the video window frees its backing store with itself; then
// a window made for each video and deleted with it does all this
// (check with pelk-bench-media-memory).

class QVideoWidget;

// Hides the window, leaving it no picture of the closed video.
void HideAndReleasePictures(QVideoWidget& window);
