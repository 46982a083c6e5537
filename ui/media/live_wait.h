#pragma once
// Waiting on the main thread for something no signal announces, while the
// window stays live: readings, painting and user input go on, so that the
// window can be closed and the LED switched while a file is slow to open.
// A caller keeps its own work from being started again meanwhile.

#include <functional>

// Runs the event loop until `done` holds or `timeoutMs` have passed; says
// whether `done` held.
bool WaitWhileLive(const std::function<bool()>& done, int timeoutMs);
