// The application object: prepares what lives for the whole run, runs the main
// window modally, then releases everything again in its own order.
#pragma once

namespace kalvero {

class CKalveroApp {
public:
    // Runs the whole program; false when start-up failed (no window was shown).
    bool InitInstance();
};

}  // namespace kalvero
