#pragma once
// Qt 6.4.2's file dialog keeps, into its next use, the selection it made
// for a name typed as a path into another folder; selectedFiles() then
// lists that file before the one typed next, and an open dialog accepts it
// in place of the name typed. Opening a file from one folder, then one from
// another, then the first again by its typed path opened the second again.
//
// Remove when: after accepting a typed path, the next use of the dialog
// returns only the name typed then (Qt after 6.4.2).

class QFileDialog;

// Clears what the dialog's file views hold selected, before it is shown.
void ForgetFileSelection(QFileDialog& dialog);
