/*
 * Sets SIGXFSZ to be ignored for the whole process and leaves every other signal as it was.
 */
#include "platform/signals.h"

#include <signal.h>

namespace vz {

void IgnoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace vz
