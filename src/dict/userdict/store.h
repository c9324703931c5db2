// The personal dictionary: words the user taught the spell checker, per
// language, in one SQLite file. Every operation is one statement under one
// lock on one connection, so a learned word is on disk when Add returns.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

struct sqlite3;

namespace quillmere::dict::userdict {

struct Entry {
  std::string word;
  std::string lang;
  std::int64_t frequency = 0;
  std::string source;
  std::string createdAt;  // "YYYY-MM-DD HH:MM:SS", UTC
  std::string lastUsed;   // "YYYY-MM-DD HH:MM:SS", UTC
};

class Store {
 public:
  // Opens (creating when absent) the database at `path` in WAL mode with a
  // 5000 ms busy time-out and creates the table and its indexes. A failure to
  // open is "open sqlite: " + cause; a schema failure is returned unchanged.
  static Result<std::unique_ptr<Store>> Open(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Trims and lower-cases the word (an empty word does nothing); frequency
  // <= 0 counts as 1. An existing (word, lang) row gains the frequency and a
  // new last_used; its source and created_at stay.
  Status Add(std::string_view word, std::string_view lang, std::string_view source,
             std::int64_t frequency);
  // Lower-cases (does not trim) the word. Removing an absent word succeeds.
  Status Remove(std::string_view word, std::string_view lang);
  // Lower-cases (does not trim) the word.
  Result<bool> Has(std::string_view word, std::string_view lang);
  // Highest frequency first.
  Result<std::vector<Entry>> All(std::string_view lang);
  // Language -> number of words.
  Result<std::map<std::string, std::int64_t>> Stats();
  Status Close();

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  std::mutex mu_;
  sqlite3* db_ = nullptr;
};

}  // namespace quillmere::dict::userdict
