#include "app/searchroutine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace kws::app {

void TLostReasons::Add(std::string what, int32_t number, int32_t scope) {
  for (TLostReason& r : reasons_)
    if (r.number == number && r.what == what) {
      ++r.count;
      return;
    }
  if (reasons_.size() >= kMaxReasons) {
    // A full list gives up its last narrowest reason for a wider one: a sheet lost is never
    // crowded out by the cells lost before it.
    size_t narrowest = reasons_.size();
    for (size_t i = 0; i < reasons_.size(); ++i)
      if (scopes_[i] > scope && (narrowest == reasons_.size() || scopes_[i] >= scopes_[narrowest]))
        narrowest = i;
    if (narrowest == reasons_.size()) {
      ++untold_;
      return;
    }
    untold_ += reasons_[narrowest].count;
    reasons_.erase(reasons_.begin() + std::ptrdiff_t(narrowest));
    scopes_.erase(scopes_.begin() + std::ptrdiff_t(narrowest));
  }
  reasons_.push_back({std::move(what), number, 1});
  scopes_.push_back(scope);
}

void TLostReasons::Close() {
  std::vector<size_t> order(reasons_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return scopes_[a] < scopes_[b]; });
  std::vector<TLostReason> reasons;
  std::vector<int32_t> scopes;
  reasons.reserve(order.size());
  scopes.reserve(order.size());
  for (size_t i : order) {
    reasons.push_back(std::move(reasons_[i]));
    scopes.push_back(scopes_[i]);
  }
  reasons_ = std::move(reasons);
  scopes_ = std::move(scopes);
}

void TLostReasons::Clear() {
  reasons_.clear();
  scopes_.clear();
  untold_ = 0;
}

std::string TLostReasons::Text() const {
  constexpr size_t kShown = 5;
  std::string text;
  int64_t more = untold_;
  for (size_t i = 0; i < reasons_.size(); ++i) {
    if (i >= kShown) {
      more += reasons_[i].count;
      continue;
    }
    if (i > 0) text += "; ";
    text += reasons_[i].what;
    if (reasons_[i].count > 1) text += " (" + std::to_string(reasons_[i].count) + " times)";
  }
  if (more > 0) text += "; and " + std::to_string(more) + " more";
  return text;
}

std::optional<std::string> LookUpFile(const std::filesystem::path& file) {
  return LookUpFile(TFileToSearch(file));
}

std::optional<std::string> LookUpFile(const TFileToSearch& file, THitFile* facts) {
  // Where a link leads, as the open that follows takes it; nothing there (or a folder on the way
  // that is no folder) is no file.
  struct stat st {};
  if (::fstatat(file.dir(), file.name(), &st, 0) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) throw TFileMissing(file.path());
    // There, but not to be looked up: searched without being read, and the view hears why.
    return std::generic_category().message(error);
  }
  if (S_ISDIR(st.st_mode)) throw TFileMissing(file.path());
  if (facts) *facts = HitFileOf(st);
  return std::nullopt;
}

TFileAnswer TUnreadRoutine::Search(const TFileToSearch& file, std::u16string_view) {
  TFileAnswer answer;
  answer.notread = LookUpFile(file);
  // A file of another type that is there counts as searched without being read, and without a
  // reason: it is no file the search reads.
  return answer;
}

}  // namespace kws::app
