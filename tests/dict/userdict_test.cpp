/*
 * Tests the user dictionary store on real SQLite files in temporary folders. Words go in through
 * Add and are read back through Has, All and Stats, while queryFile looks at the same file over a
 * connection of its own to see what reached the disk. Each test declares its TempDir before the
 * store, so the store is closed before the folder is removed.
 */
#include "dict/userdict/store.h"

#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "test_support.h"

namespace quillmere::dict::userdict {
namespace {

using quillmere::dict::testing::TempDir;

// On failure the error text is recorded and null is returned, so callers must assert on the
// pointer before they use it.
std::unique_ptr<Store> openStore(const std::string& path) {
  auto s = Store::Open(path);
  EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
  return s.ok() ? std::move(s.value()) : nullptr;
}

// Reads one value straight from the file with a second, independent connection.
std::string queryFile(const std::string& path, const std::string& sql) {
  // Opened read-only, so a wrong path cannot create a new database. A failed open or query, a
  // result without rows and a NULL value all give an empty string.
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    out = t ? reinterpret_cast<const char*>(t) : "";
  }
  // The text belongs to the statement and is copied into out before this call frees it. The
  // statement has to go before the connection, since sqlite3_close refuses to close while one is
  // open.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

TEST(UserDict, UpsertAddsFrequencyAndKeepsFirstSource) {
  TempDir dir;
  auto path = dir.file("userdict.sqlite");
  auto store = openStore(path);
  ASSERT_TRUE(store);
  // Trimming and lower-casing give both calls the same key, so they share one row: the frequencies
  // add up to 5 + 5 = 10, and the second source, "import", is dropped.
  ASSERT_TRUE(store->Add("  Quillmere ", "en", "manual", 5).ok());
  ASSERT_TRUE(store->Add("quillmere", "en", "import", 5).ok());
  auto all = store->All("en");
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].word, "quillmere");
  EXPECT_EQ((*all)[0].frequency, 10);
  EXPECT_EQ((*all)[0].source, "manual");
  EXPECT_EQ((*all)[0].lang, "en");
  EXPECT_FALSE((*all)[0].createdAt.empty());
  EXPECT_FALSE((*all)[0].lastUsed.empty());
  // On disk, as another program sees it.
  EXPECT_EQ(queryFile(path, "SELECT frequency FROM user_dict WHERE word='quillmere' AND lang='en'"), "10");
}

TEST(UserDict, FrequencyAndEmptyWordRules) {
  TempDir dir;
  auto store = openStore(dir.file("u.sqlite"));
  ASSERT_TRUE(store);
  // A blank word is accepted but not stored, which is why four calls leave three rows. Frequencies
  // 0 and -3 are both stored as 1; the order of those two rows is left open, so only their
  // frequencies are checked.
  EXPECT_TRUE(store->Add("   ", "en", "manual", 5).ok());
  EXPECT_TRUE(store->Add("zero", "en", "manual", 0).ok());
  EXPECT_TRUE(store->Add("negative", "en", "manual", -3).ok());
  EXPECT_TRUE(store->Add("Ünïcode", "en", "manual", 7).ok());
  auto all = store->All("en");
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0].word, "ünïcode");  // highest frequency first
  EXPECT_EQ((*all)[0].frequency, 7);
  EXPECT_EQ((*all)[1].frequency, 1);
  EXPECT_EQ((*all)[2].frequency, 1);
}

TEST(UserDict, HasRemoveAllStats) {
  TempDir dir;
  auto store = openStore(dir.file("u.sqlite"));
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->Add("colour", "en", "manual", 5).ok());
  ASSERT_TRUE(store->Add("colour", "zh", "manual", 2).ok());
  ASSERT_TRUE(store->Add("协同办公", "zh", "manual", 9).ok());

  // Has ignores case but does not trim: " colour" is not found, although Add would have stored it
  // as "colour".
  struct Case {
    const char* word;
    const char* lang;
    bool want;
  } cases[] = {
      {"colour", "en", true}, {"COLOUR", "en", true},  {" colour", "en", false},
      {"colour", "zh", true}, {"colour", "fr", false}, {"协同办公", "zh", true},
  };
  for (const auto& c : cases) {
    auto has = store->Has(c.word, c.lang);
    ASSERT_TRUE(has.ok()) << c.word;
    EXPECT_EQ(has.value(), c.want) << c.word << "/" << c.lang;
  }

  auto zh = store->All("zh");
  ASSERT_TRUE(zh.ok());
  ASSERT_EQ(zh->size(), 2u);
  EXPECT_EQ((*zh)[0].word, "协同办公");
  auto none = store->All("fr");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  auto stats = store->Stats();
  ASSERT_TRUE(stats.ok());
  // Counts rows per language, not frequencies: "colour" is a separate row in each of the two
  // languages.
  EXPECT_EQ(stats.value(), (std::map<std::string, std::int64_t>{{"en", 1}, {"zh", 2}}));

  // Remove ignores case too and touches only the language it is given. Removing a word that was
  // never stored counts as success.
  EXPECT_TRUE(store->Remove("COLOUR", "en").ok());
  EXPECT_TRUE(store->Remove("never-stored", "en").ok());
  EXPECT_FALSE(store->Has("colour", "en").value());
  EXPECT_TRUE(store->Has("colour", "zh").value());
}

TEST(UserDict, WalModeAndReopenKeepsRows) {
  TempDir dir;
  auto path = dir.file("u.sqlite");
  {
    // The inner scope closes the store, so the rows found below must come from the file. The WAL
    // mode is recorded in the database file itself, which lets the second connection see it.
    auto store = openStore(path);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->Add("persist", "en", "manual", 5).ok());
    EXPECT_EQ(queryFile(path, "PRAGMA journal_mode"), "wal");
  }
  auto again = openStore(path);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->Has("persist", "en").value());
  EXPECT_EQ(queryFile(path, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'idx_user_dict_%'"),
            "2");
}

TEST(UserDict, ConcurrentAddsFromEightThreads) {
  TempDir dir;
  auto store = openStore(dir.file("u.sqlite"));
  ASSERT_TRUE(store);
  std::atomic<int> failures{0};
  // Sized before the threads start, and each thread writes only to its own slot, so no lock is
  // needed. The slot keeps the text of that thread's last failure.
  std::vector<std::string> errors(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        auto s = store->Add("shared", "en", "manual", 1);
        auto own = store->Add("word" + std::to_string(t) + "x" + std::to_string(i), "en", "manual", 1);
        auto has = store->Has("shared", "en");
        if (!s.ok() || !own.ok() || !has.ok()) {
          ++failures;
          errors[t] = !s.ok() ? s.error() : !own.ok() ? own.error() : has.error();
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0) << errors[0] << errors[1];
  auto all = store->All("en");
  ASSERT_TRUE(all.ok());
  // One shared row plus 8 * 50 = 400 rows of their own. The shared word gathers 400 while the
  // others stay at 1, so it sorts first.
  EXPECT_EQ(all->size(), 1u + 8 * 50);
  EXPECT_EQ((*all)[0].word, "shared");
  EXPECT_EQ((*all)[0].frequency, 8 * 50);
}

TEST(UserDict, OpenFailures) {
  TempDir dir;
  // A folder where the file should be.
  auto blocked = Store::Open(dir.path());
  ASSERT_FALSE(blocked.ok());
  // rfind with position 0 can match only at the very start, so this tests for a prefix.
  EXPECT_EQ(blocked.error().rfind("open sqlite: ", 0), 0u) << blocked.error();
  // A file that is not a database.
  auto junk = dir.file("junk.sqlite");
  // The temporary stream is closed at the end of this statement, so the bytes are on file before
  // Open. SQLite reads a file's header only when a first statement needs it, so a bare
  // sqlite3_open would not notice the junk.
  std::ofstream(junk) << std::string(4096, 'x');
  auto bad = Store::Open(junk);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("open sqlite: ", 0), 0u) << bad.error();
  // A missing folder.
  auto missing = Store::Open(dir.file("no/such/u.sqlite"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("open sqlite: ", 0), 0u);
}

TEST(UserDict, UnreadableTimestampFailsAll) {
  TempDir dir;
  auto path = dir.file("u.sqlite");
  auto store = openStore(path);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->Add("ok", "en", "manual", 1).ok());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // The store still has the file open, so wait up to five seconds for a lock instead of failing at
  // once. Add takes no timestamp, so the bad one has to be written from outside.
  sqlite3_busy_timeout(db, 5000);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE user_dict SET created_at='not a date'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // One row that cannot be read fails the whole call; it is not skipped.
  EXPECT_FALSE(store->All("en").ok());
}

}  // namespace
}  // namespace quillmere::dict::userdict
