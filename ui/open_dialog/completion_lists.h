#pragma once
// Return in Qt 6.4.2's file dialog's name box accepts the dialog but can
// leave the box's completion list open, a window of its own where it would
// swallow the user's next click.
//
// Remove when: accepting the file dialog from its name box closes the
// box's completion list (Qt after 6.4.2).

class QFileDialog;

// Hides every completion list of the dialog still on screen, once it closes.
void CloseCompletionLists(QFileDialog& dialog);
