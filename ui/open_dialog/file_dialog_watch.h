#pragma once
// Qt 6.4.2's file dialog goes on following every folder it has listed (the
// working folder, each folder typed in the name box) after it has closed.
// Each change in one of them (a busy folder such as /tmp changes many times
// a second) lists that folder again and derives every entry's icon and type
// anew on the window's thread: 20 to 80 ms each time in a folder of a few
// hundred entries, during which no reading is shown and no volume is set.
//
// So the dialog stops following its folders when it closes; shown again, it
// follows them again and lists the folder it shows once more, which brings
// in what changed there meanwhile. Other folders listed in an earlier use
// (one typed in the name box) keep that use's listing.
//
// Remove when: a hidden file dialog no longer follows its folders (Qt's
// file system model pauses its watcher while no view shows it).

class QFileDialog;

// Leaves the folders the dialog has listed unfollowed until FollowFolders.
void StopFollowingFolders(QFileDialog& dialog);
// Follows folders again and lists the one shown anew, before it is shown.
void FollowFolders(QFileDialog& dialog);
