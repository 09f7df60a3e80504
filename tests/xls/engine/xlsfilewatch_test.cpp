// The watch of a component's file: what OnChange sees, on which thread, and when the watch ends
// (the component cleared, another file or bytes loaded, the watch gone; not a reload of the file).
#include "xls/engine/xlsfilewatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/textcodec.h"
#include "tests/support/tempdir.h"
#include "xls/engine/xlsfileload.h"

namespace xls {
namespace {

namespace fs = std::filesystem;

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A component whose file name is `file`, as after loading it.
void NameFile(TXLSBook& book, const fs::path& file) { book.SetFilename(kws::Utf8ToUtf16(file.string())); }

TEST(FileWatch_Book, EachChangeFiresOnceOnThePollingThread) {
  kws::test::TempDir dir;
  const fs::path file = dir.Write("book.xlsx", "one");
  TXLSBook book;
  TXLSFileWatch watch(book);
  // SetActive returns whether the watch is active after the call, so with no file name on the
  // component it refuses and stays off.
  EXPECT_FALSE(watch.SetActive(true)) << "no file name yet";
  EXPECT_FALSE(watch.Active());
  NameFile(book, file);

  std::vector<TXLSFileChange> seen;
  std::optional<std::thread::id> thread;
  // The handler records every change and the thread it runs on, and checks that the component it
  // is given is the watched one.
  watch.SetOnChange([&](TXLSBook& sender, TXLSFileChange change) {
    EXPECT_EQ(&sender, &book);
    seen.push_back(change);
    thread = std::this_thread::get_id();
  });
  ASSERT_TRUE(watch.SetActive(true));
  EXPECT_TRUE(watch.Active());
  // The file as it stands at activation is the baseline, so a poll with nothing written since
  // reports None and calls no handler.
  EXPECT_EQ(watch.Poll(), TXLSFileChange::None);

  dir.Write("book.xlsx", "two");
  EXPECT_EQ(watch.Poll(), TXLSFileChange::Changed);
  // Writing a new file and renaming it over the name puts another file at the same path, which the
  // watch tells apart from a write in place.
  const fs::path temp = dir.Write("book.xlsx.tmp", "three");
  fs::rename(temp, file);
  EXPECT_EQ(watch.Poll(), TXLSFileChange::Replaced);
  fs::remove(file);
  EXPECT_EQ(watch.Poll(), TXLSFileChange::Deleted);
  EXPECT_EQ(watch.Poll(), TXLSFileChange::None);

  EXPECT_EQ(seen, (std::vector<TXLSFileChange>{TXLSFileChange::Changed, TXLSFileChange::Replaced,
                                               TXLSFileChange::Deleted}));
  // The handler runs inside Poll on the calling thread; the watch has no thread of its own.
  EXPECT_EQ(thread, std::this_thread::get_id());
  EXPECT_TRUE(watch.Active());
  EXPECT_FALSE(watch.SetActive(false));
  EXPECT_FALSE(watch.Active());
}

TEST(FileWatch_Book, EndsWithClearOtherLoadsAndTheWatch) {
  kws::test::TempDir dir;
  const fs::path file = dir.Write("book.xlsx", "not a workbook");
  const fs::path other = dir.Write("other.xlsx", "not a workbook either");
  // Descriptor counts are compared only with each other, so whatever the count itself opens
  // cancels out.
  const size_t before = OpenDescriptors();
  TXLSBook book;
  auto watch = std::make_unique<TXLSFileWatch>(book);
  struct Case {
    const char* what;
    std::function<void(TXLSBook&)> act;
    bool watching;
  };
  // Both files hold text that is not a workbook, so every load throws; whether the watch survives
  // follows from the attempt even when it fails.
  const Case cases[] = {
      {"reload of the watched file (even one that fails)",
       [&](TXLSBook& b) { EXPECT_THROW(xls::LoadFromFile(b, file), XLSRWException); }, true},
      {"reload by another spelling of its name",
       [&](TXLSBook& b) {
         // The same file reached through a "." segment keeps the watch, so the watch compares the
         // file and not the literal path text.
         EXPECT_THROW(xls::LoadFromFile(b, dir.path() / "." / "book.xlsx"), XLSRWException);
       },
       true},
      {"load of another file",
       [&](TXLSBook& b) { EXPECT_THROW(xls::LoadFromFile(b, other), XLSRWException); }, false},
      {"load of bytes",
       [&](TXLSBook& b) {
         EXPECT_THROW(xls::LoadFromBytes(b, std::vector<uint8_t>{1, 2, 3}), XLSRWException);
       },
       false},
      {"Clear", [](TXLSBook& b) { b.Clear(); }, false},
      {"Clear with a count", [](TXLSBook& b) { b.Clear(3); }, false},
  };
  // Each round names the file again and activates; a watch left active by the previous case must
  // not gain a second descriptor.
  for (const Case& c : cases) {
    NameFile(book, file);
    ASSERT_TRUE(watch->SetActive(true)) << c.what;
    c.act(book);
    EXPECT_EQ(watch->Active(), c.watching) << c.what;
    EXPECT_EQ(OpenDescriptors(), before + (c.watching ? 1 : 0)) << c.what;
  }
  NameFile(book, file);
  ASSERT_TRUE(watch->SetActive(true));
  EXPECT_EQ(OpenDescriptors(), before + 1);
  // Destroying the watch releases the descriptor it held.
  watch.reset();
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(FileWatch_Book, HandlerMayClearOrReplaceItselfDuringTheEvent) {
  kws::test::TempDir dir;
  const fs::path file = dir.Write("book.xlsx", "one");
  TXLSBook book;
  TXLSFileWatch watch(book);
  NameFile(book, file);
  int calls = 0;
  watch.SetOnChange([&](TXLSBook& b, TXLSFileChange) {
    ++calls;
    watch.SetOnChange(nullptr);  // the running handler is a copy
    b.Clear();                   // ends the watch in the middle of its poll
  });
  ASSERT_TRUE(watch.SetActive(true));
  dir.Write("book.xlsx", "two");
  // Poll still reports the change it found although the handler ended the watch during it.
  EXPECT_EQ(watch.Poll(), TXLSFileChange::Changed);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(watch.Active());
  dir.Write("book.xlsx", "three");
  // A write after the watch has ended goes unseen.
  EXPECT_EQ(watch.Poll(), TXLSFileChange::None);
}

TEST(FileWatch_Book, WatchOfAnotherThreadsComponentNeverHoldsItUp) {
  // The search thread owns its component: it loads and polls between files while another
  // thread writes the watched file. Nothing in the watch waits, so the run ends on its own.
  kws::test::TempDir dir;
  const fs::path file = dir.Write("book.xlsx", "one");
  int changes = 0;
  std::thread search([&] {
    TXLSBook book;
    TXLSFileWatch watch(book);
    NameFile(book, file);
    watch.SetOnChange([&](TXLSBook&, TXLSFileChange) { ++changes; });
    ASSERT_TRUE(watch.SetActive(true));
    for (int i = 0; i < 200; ++i) {
      book.Items(0)->SetAsString(0, 0, u"text");
      book.BeginFindText();
      EXPECT_TRUE(book.FindText(u"TEXT", true));
      watch.Poll();
    }
    // This last write by the search thread itself always changes the file before its final poll,
    // which is what makes the count of at least one hold whatever the main thread's writes do.
    dir.Write("book.xlsx", "written by the search thread");
    watch.Poll();
  });
  // These writes race with the polls, so how many of them are seen is not checked.
  for (int i = 0; i < 20; ++i) dir.Write("book.xlsx", "two");
  search.join();
  // The counter is read only after join, when the search thread no longer touches it.
  EXPECT_GE(changes, 1);
}

}  // namespace
}  // namespace xls
