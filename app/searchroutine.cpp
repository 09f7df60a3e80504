#include "app/searchroutine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "xls/model/xlserrors.h"

namespace kws::app {

const TNoticeWords& NoticeWords(TNotice kind) {
  static constexpr TNoticeWords kWords[] = {
      {"not searched", "有 %1 个文件无法读取，未被搜索："},
      {"read in part", "有 %1 个文件只读取了一部分，其余部分未被搜索："},
      {"read whole from damaged bytes",
       "有 %1 个文件的数据已损坏，已全部读取并搜索，读到的内容可能与原来写入的不同："},
      {"read past faults", "有 %1 个文件越过了其中的错误，已全部读取并搜索，没有丢失内容："},
  };
  return kWords[static_cast<size_t>(kind)];
}

std::optional<TNotice> NoticeOf(int32_t number, WordToldKind kind) {
  if (number != 0) return NoticeOfWarning(number);
  switch (kind) {
    case WordToldKind::Damaged:
      return TNotice::ReadDamaged;
    case WordToldKind::Past:
      return TNotice::ReadPast;
    case WordToldKind::Lost:
      break;
  }
  return TNotice::ReadInPart;
}

std::optional<TNotice> NoticeOfWarning(int32_t number) {
  if (number == xls::XLSWARN_READ_PAST) return TNotice::ReadPast;
  if (number == xls::XLSWARN_CHECKSUM) return TNotice::ReadDamaged;
  if (xls::XLSWarningLosesContent(number)) return TNotice::ReadInPart;
  return std::nullopt;
}

bool TFileAnswer::Tell(std::string what, int32_t number, int32_t scope) {
  const std::optional<TNotice> kind = NoticeOfWarning(number);
  if (!kind) return false;
  told(*kind).Add(std::move(what), number, scope);
  return true;
}

void TFileAnswer::Tell(const WordTextLost& reasons) {
  for (const WordTold& reason : reasons) told(*NoticeOf(0, reason.kind)).Add(reason.what, 0, 0);
}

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
