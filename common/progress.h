#pragma once
// Progress and cancel of a long operation (saving or loading a contest).
//
// The operation drives a progress display with a title, one line of text
// and a bar with a range and a position, and asks between its steps whether
// the user wants to stop. A window, a terminal progress line or a test each
// implement this interface; the operation does not know which one it talks
// to. Every method has a do-nothing default, so an implementation overrides
// only what it shows.
#include <cstdint>
#include <string>

namespace zelkor {

class IProgress {
 public:
  virtual ~IProgress() = default;

  // The display appears (Show) and disappears (Close). An operation that
  // calls Show always calls Close, also after an error or a cancel.
  virtual void Show() {}
  virtual void Close() {}

  virtual void SetCaption(const std::string& /*text*/) {}
  virtual void SetSubCaption(const std::string& /*text*/) {}
  virtual void SetProgressValues(int64_t /*min*/, int64_t /*max*/, int64_t /*pos*/) {}
  virtual void SetProgressPos(int64_t /*pos*/) {}

  // Forgets every cancel request made so far; called once before the work
  // starts, so that a key pressed earlier does not stop the operation.
  virtual void ClearCancel() {}
  // True when the user asked to stop since the previous call.
  [[nodiscard]] virtual bool CancelRequested() { return false; }
};

// Shows nothing and never cancels.
class TNoProgress final : public IProgress {};

// Calls Show on construction and Close on destruction, so that the display
// is closed on every path out of an operation.
class TProgressShown {
 public:
  explicit TProgressShown(IProgress& progress) : progress_(progress) { progress_.Show(); }
  ~TProgressShown() { progress_.Close(); }
  TProgressShown(const TProgressShown&) = delete;
  TProgressShown& operator=(const TProgressShown&) = delete;

 private:
  IProgress& progress_;
};

}  // namespace zelkor
