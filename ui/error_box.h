#pragma once
// The standard error box: every error that escapes one of the program's
// handlers is shown to the user in one modal critical box, and the program
// then carries on in the same state.

#include <QString>

#include <exception>

// The text the box shows for `message`: a full stop is appended when the
// last character's code comes after '.', so "...code: 2)" and "Done." stay
// as they are while "Resource not found" becomes "Resource not found.".
QString ErrorBoxText(const QString& message);

// Shows the modal critical box with an OK button, titled with the
// application title (the platform default: the executable's file name).
void ShowErrorBox(const QString& message);
void ShowException(const std::exception& error);

// Runs `action`; an error escaping it is shown in the error box.
template <class Action>
void ShowingErrors(Action&& action) noexcept {
  try {
    action();
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

// Runs `action`; an error escaping it is dropped without a word. Used for
// the reading handler, whose failures the program does not show.
template <class Action>
void IgnoringErrors(Action&& action) noexcept {
  try {
    action();
  } catch (const std::exception&) {
  }
}
