// A text buffer that one reading borrows from its thread and gives back at its end, so that the
// next document read on the thread finds the room the last one grew. Reading document after
// document, buffers freed at each end would shrink the heap (the C library gives a large free top
// back to the system) and the next document would grow it again, which costs more than reading a
// mid-size document. A reading nested in another finds the thread's buffer taken and grows one of
// its own. Each kind of buffer (`Tag`) is kept apart; its owner bounds its size, and writes the
// text before it reads it (a buffer is handed on as the last reading left it).
#pragma once

#include <string>
#include <utility>

namespace kws {

template <class Tag>
class KeptText {
 public:
  KeptText() : text(std::move(Kept())) {}
  ~KeptText() { Kept() = std::move(text); }
  KeptText(const KeptText&) = delete;
  KeptText& operator=(const KeptText&) = delete;

  std::u16string text;

 private:
  static std::u16string& Kept() {
    thread_local std::u16string kept;
    return kept;
  }
};

}  // namespace kws
