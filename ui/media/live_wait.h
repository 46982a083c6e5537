#pragma once
// Waiting on the main thread for something no signal announces, while the
// window stays live: readings and painting go on, user input waits.

#include <functional>

// Runs the event loop, leaving user input waiting, until `done` holds or
// `timeoutMs` have passed; says whether `done` held.
bool WaitWhileLive(const std::function<bool()>& done, int timeoutMs);
