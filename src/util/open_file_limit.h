#pragma once
// How many descriptors this process may hold open. The usual soft limit
// (1024) is kept low for programs that still poll with select(); the hard
// limit above it is this process's to take, which a run that holds a
// descriptor for each of many finished files does, and gives back when it
// ends, so that programs started later (a file manager, an editor) get the
// limit they expect.

#include <sys/resource.h>

#include <cstdint>

namespace quobra {

// Raises the soft limit of open descriptors to the hard limit, at most
// 65,536 (never lowers it), while at least one of these lives, and puts back
// the soft limit it found when the last one goes. Safe from any thread.
class RaisedOpenFileLimit {
 public:
  RaisedOpenFileLimit();
  ~RaisedOpenFileLimit();
  RaisedOpenFileLimit(const RaisedOpenFileLimit&) = delete;
  RaisedOpenFileLimit& operator=(const RaisedOpenFileLimit&) = delete;

  // The soft limit in effect once raised; 1024 when it cannot be read.
  std::uint64_t limit() const { return limit_; }

 private:
  std::uint64_t limit_ = 1024;
};

}  // namespace quobra
