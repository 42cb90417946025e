/*
 * Forks a child that locks the file and answers over a pipe, so the constructor waits until the
 * lock's state is known.
 */
#include "util/lock_holder_for_tests.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "util/owned_temporaries.h"

namespace quobra::testing {

LockHoldingChild::LockHoldingChild(const std::string& path) {
  int ready[2];
  if (::pipe(ready) != 0) return;
  child_ = ::fork();
  if (child_ == 0) {
    ::close(ready[0]);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    char answer = 'n';
    if (fd >= 0) {
      mark_as_being_written(fd);
      // Held when another description now sees a lock on the file.
      int look = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (look >= 0 && ::fcntl(look, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) answer = 'y';
    }
    (void)!::write(ready[1], &answer, 1);
    // The lock lasts only while the child keeps fd open, so it sleeps here and never returns into
    // the test.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char answer = 'n';
  if (child_ > 0 && ::read(ready[0], &answer, 1) == 1) held_ = answer == 'y';
  ::close(ready[0]);
}

LockHoldingChild::~LockHoldingChild() {
  // After a failed pipe or fork child_ is -1, and kill(-1) would signal every process it may.
  if (child_ <= 0) return;
  ::kill(child_, SIGKILL);
  ::waitpid(child_, nullptr, 0);
}

}  // namespace quobra::testing
