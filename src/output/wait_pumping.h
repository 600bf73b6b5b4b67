// Waiting on the user-interface thread while its window stays alive.
#pragma once

namespace kalvero {

// Dispatches the calling thread's events until milliseconds have passed; a thread
// without an event dispatcher just sleeps.
void WaitPumping(int milliseconds);

}  // namespace kalvero
