#pragma once
// When the window draws its next frame. Frames come only on request: an
// immediate one (input, a job's repaint) or one after a delay, where the
// earliest request wins. While the window is minimised or hidden nothing is
// due; requests made meanwhile wait for it to show again, except a wake from
// another thread (a job that finished, a signal asking the window to close),
// whose frame comes at once, so that what it asks is carried out even then.
//
// Plain state of the window thread; times are seconds of a monotonic clock.

#include <cstdint>
#include <limits>
#include <optional>

namespace quobra::toolkit {

class FrameSchedule {
 public:
  void request_now(double now) { request_at(now); }
  void request_after(double now, double delay) {
    if (!(delay >= 0)) delay = 0;  // NaN and negative delays mean now
    request_at(now + delay);
  }
  // A request from another thread: due even while the window is hidden.
  void wake(double now) {
    woken_ = true;
    request_at(now);
  }
  void set_visible(bool visible) { visible_ = visible; }
  bool visible() const { return visible_; }

  bool due(double now) const { return (visible_ || woken_) && next_ && *next_ <= now; }
  // Seconds to sleep before the next frame; nothing means sleep until an event.
  std::optional<double> wait(double now) const {
    if (!(visible_ || woken_) || !next_) return std::nullopt;
    return *next_ > now ? *next_ - now : 0.0;
  }
  // The frame starts: requests made from here on are for the next one.
  void frame_started() {
    next_.reset();
    woken_ = false;
  }

 private:
  void request_at(double when) {
    if (!next_ || when < *next_) next_ = when;
  }
  std::optional<double> next_;
  bool visible_ = true;
  bool woken_ = false;
};

// The frames that follow a frame by themselves. A screen carries out what
// was asked in a frame after drawing it, so a frame that took input is
// followed by one that shows the outcome; while the picture still changes
// after that (a dialog laid out in its second frame, an action that leads to
// another), frames follow at once, at most kSettleFrames of them, after which
// only the screens' own requests bring frames. An animation keeps its own
// pace: without input nothing here asks for a frame.
class FrameSettling {
 public:
  static constexpr int kSettleFrames = 4;

  // After each frame: whether it took input, and a digest of what it drew.
  // True when another frame is due at once.
  bool after_frame(bool took_input, std::uint64_t picture) {
    const bool changed = has_last_ && picture != last_;
    last_ = picture;
    has_last_ = true;
    if (took_input) {
      budget_ = kSettleFrames;
      return true;
    }
    if (budget_ > 0 && changed) {
      --budget_;
      return true;
    }
    budget_ = 0;
    return false;
  }

 private:
  std::uint64_t last_ = 0;
  bool has_last_ = false;
  int budget_ = 0;
};

}  // namespace quobra::toolkit
