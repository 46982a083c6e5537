/*
 * Walks the item views nested in the dialog at any depth and empties each selection model it
 * finds.
 */
#include "file_dialog_selection.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QItemSelectionModel>

void ForgetFileSelection(QFileDialog& dialog) {
  for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
    if (QItemSelectionModel* selection = view->selectionModel(); selection != nullptr)
      selection->clearSelection();
}
