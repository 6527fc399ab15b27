// One running copy per user: a flock()ed lock file named after the event in $XDG_RUNTIME_DIR
// (fallback /tmp/<uid>, and when that is no private folder of this user, for instance one another
// user made first, ~/.cache/Vezudidirez/run, said on standard error), and a Unix socket beside it
// on which the first copy listens. A second copy asks the first to show itself and then ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vz {

class SingleInstanceGuard {
  public:
    explicit SingleInstanceGuard(std::string event_name);
    ~SingleInstanceGuard();  // stops listening and releases the lock

    // True when this process is the first copy. It then listens, and on_show_request runs on the
    // guard's own thread each time another copy asks (post it to the main thread). False also
    // when the lock cannot be taken at all (no usable runtime folder, a name holding '/').
    bool Acquire(std::function<void()> on_show_request);
    // After Acquire gave false: true when another copy holds the lock, false when no lock could
    // be taken at all (no usable folder, a bad name), which is no reason to end.
    bool HeldByAnother() const;
    // For a second copy: asks the first to show itself. True when the first copy took the request;
    // gives up after about two seconds.
    bool AskFirstToShow();

    // Folder of the lock and socket files; tests may point it elsewhere (empty: default).
    static void SetRuntimeDirForTesting(const std::string& dir);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vz
