#pragma once
// A writer seen from outside: a child process that marks a file as being
// written (as a writer on another host or in another process-id namespace
// would) and sleeps until it is killed with SIGKILL when this is dropped.
// Made and dropped on one thread.

#include <sys/types.h>

#include <string>

namespace quobra::testing {

class LockHoldingChild {
 public:
  // Returns once the child holds the lock; holds nothing when the file could
  // not be opened or locked (held() says which).
  explicit LockHoldingChild(const std::string& path);
  ~LockHoldingChild();
  LockHoldingChild(const LockHoldingChild&) = delete;
  LockHoldingChild& operator=(const LockHoldingChild&) = delete;

  bool held() const { return held_; }

 private:
  pid_t child_ = -1;
  bool held_ = false;
};

}  // namespace quobra::testing
