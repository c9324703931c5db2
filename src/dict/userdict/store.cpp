/*
 * Keeps the personal words in one SQLite table, a row per word and language. Open prepares the
 * connection and schema before handing out a Store; after that each operation takes mu_, checks
 * that the handle is still open, and runs one Stmt to its end. SQLite failures come back as errors
 * carrying the library's own message. After a successful Close, the operations report a closed
 * database.
 */
#include "dict/userdict/store.h"

#include <sqlite3.h>

#include <cstdio>

#include "dict/text.h"

namespace quillmere::dict::userdict {

namespace {

// Runs at each open, so every statement must tolerate what already exists. UNIQUE(word, lang) is
// also what the ON CONFLICT clause in Add relies on.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS user_dict ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "word TEXT NOT NULL,"
    "lang TEXT NOT NULL,"
    "frequency INTEGER DEFAULT 1,"
    "source TEXT DEFAULT 'manual',"
    "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
    "last_used TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
    "UNIQUE(word, lang)"
    ");"
    "CREATE INDEX IF NOT EXISTS idx_user_dict_word ON user_dict(word);"
    "CREATE INDEX IF NOT EXISTS idx_user_dict_lang ON user_dict(lang);";

// sqlite3_errmsg describes the connection's latest call, so this has to run before anything else
// uses the handle.
Error sqlError(sqlite3* db) { return makeError(db ? sqlite3_errmsg(db) : "out of memory"); }

// One prepared statement, finalized on scope exit.
class Stmt {
 public:
  // If preparing fails, st_ stays null, which sqlite3_finalize accepts; callers test ok() before
  // binding.
  Stmt(sqlite3* db, const char* sql) : db_(db) { rc_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
  ~Stmt() { sqlite3_finalize(st_); }
  bool ok() const { return rc_ == SQLITE_OK && st_; }
  Stmt& text(int i, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as
    // lowerUnicode(word) may be gone by the time step runs. Parameters count from 1, columns from
    // 0.
    sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& int64(int i, std::int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  int step() { return sqlite3_step(st_); }
  std::string col(int i) {
    const unsigned char* p = sqlite3_column_text(st_, i);
    // The byte count is asked for after the text, so it is the length of the UTF-8 form. SQL NULL
    // becomes an empty string.
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(st_, i)) : std::string();
  }
  std::int64_t colInt(int i) { return sqlite3_column_int64(st_, i); }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  int rc_;
};

// The database writes time stamps with CURRENT_TIMESTAMP ("YYYY-MM-DD
// HH:MM:SS", UTC); anything that does not read as a date-time is refused.
bool isDateTime(const std::string& s) {
  int y, mo, d, h, mi, se;
  char tail;
  // Six conversions mean nothing followed the seconds. The form with a space must end there; the
  // form with "T" may go on, for instance with "Z".
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &tail) != 6 &&
      std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &tail) < 6)
    return false;
  // Second 60 is let through for leap seconds.
  return mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 23 && mi >= 0 && mi <= 59 &&
         se >= 0 && se <= 60;
}

}  // namespace

Result<std::unique_ptr<Store>> Store::Open(const std::string& path) {
  sqlite3* db = nullptr;
  // Full mutex: the store's own lock already serialises, this guards Close.
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still yield a handle, which must be closed; its message is copied first
    // because closing frees it.
    std::string cause = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return makeError("open sqlite: " + cause);
  }
  sqlite3_busy_timeout(db, 5000);
  // WAL is applied when the connection opens; a file that cannot be read as a
  // database fails here, which still counts as failing to open it.
  {
    Stmt st(db, "PRAGMA journal_mode=WAL;");
    int step = st.ok() ? st.step() : SQLITE_ERROR;
    if (!st.ok() || (step != SQLITE_ROW && step != SQLITE_DONE)) {
      std::string cause = sqlite3_errmsg(db);
      sqlite3_close(db);
      return makeError("open sqlite: " + cause);
    }
  }
  char* err = nullptr;
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, &err) != SQLITE_OK) {
    // Copied before sqlite3_free releases the text.
    std::string msg = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    sqlite3_close(db);
    return makeError(msg);
  }
  return std::unique_ptr<Store>(new Store(db));
}

Store::~Store() { Close(); }

Status Store::Close() {
  // Under the lock: closing while another thread runs a statement would
  // pull the handle from under it.
  std::lock_guard lk(mu_);
  // Closing twice is harmless. When sqlite3_close fails, db_ is kept, so the store stays usable
  // and Close can be tried again.
  if (!db_) return Status::Ok();
  int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) return makeError(sqlite3_errstr(rc));
  db_ = nullptr;
  return Status::Ok();
}

Status Store::Add(std::string_view word, std::string_view lang, std::string_view source,
                  std::int64_t frequency) {
  // The lock is declared before the Stmt, here and in the other operations, so the statement is
  // finalized before the lock is released and Close finds none open.
  std::lock_guard lk(mu_);
  // The same normal form the suggestion index uses for its keys.
  std::string w = lowerUnicode(trimUnicode(word));
  if (w.empty()) return Status::Ok();
  if (frequency <= 0) frequency = 1;
  if (!db_) return makeError("sql: database is closed");
  // A repeated word adds to its row: 5 stored and 3 given make 8. Its source and created_at stay
  // as first written.
  Stmt st(db_,
          "INSERT INTO user_dict (word, lang, frequency, source, last_used) "
          "VALUES (?, ?, ?, ?, CURRENT_TIMESTAMP) "
          "ON CONFLICT(word, lang) DO UPDATE SET "
          "frequency = frequency + ?, "
          "last_used = CURRENT_TIMESTAMP");
  if (!st.ok()) return sqlError(db_);
  st.text(1, w).text(2, lang).int64(3, frequency).text(4, source).int64(5, frequency);
  if (st.step() != SQLITE_DONE) return sqlError(db_);
  return Status::Ok();
}

// Deleting a word that isn't stored also ends in SQLITE_DONE and so returns Ok.
Status Store::Remove(std::string_view word, std::string_view lang) {
  std::lock_guard lk(mu_);
  if (!db_) return makeError("sql: database is closed");
  Stmt st(db_, "DELETE FROM user_dict WHERE word=? AND lang=?");
  if (!st.ok()) return sqlError(db_);
  st.text(1, lowerUnicode(word)).text(2, lang);
  if (st.step() != SQLITE_DONE) return sqlError(db_);
  return Status::Ok();
}

Result<bool> Store::Has(std::string_view word, std::string_view lang) {
  std::lock_guard lk(mu_);
  if (!db_) return makeError("sql: database is closed");
  Stmt st(db_, "SELECT id FROM user_dict WHERE word=? AND lang=?");
  if (!st.ok()) return sqlError(db_);
  st.text(1, lowerUnicode(word)).text(2, lang);
  int rc = st.step();
  // A row means found and a finished statement means absent; other codes are reported as errors,
  // so a failed query isn't mistaken for a missing word.
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return sqlError(db_);
}

Result<std::vector<Entry>> Store::All(std::string_view lang) {
  std::lock_guard lk(mu_);
  if (!db_) return makeError("sql: database is closed");
  Stmt st(db_,
          "SELECT word, lang, frequency, source, created_at, last_used "
          "FROM user_dict WHERE lang=? ORDER BY frequency DESC");
  if (!st.ok()) return sqlError(db_);
  st.text(1, lang);
  std::vector<Entry> out;
  for (;;) {
    int rc = st.step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return sqlError(db_);
    Entry e{st.col(0), st.col(1), st.colInt(2), st.col(3), st.col(4), st.col(5)};
    // One unreadable time stamp fails the whole call, and the entries read so far are discarded.
    if (!isDateTime(e.createdAt) || !isDateTime(e.lastUsed))
      return makeError("sql: cannot read time stamp of \"" + e.word + "\"");
    out.push_back(std::move(e));
  }
  return out;
}

Result<std::map<std::string, std::int64_t>> Store::Stats() {
  std::lock_guard lk(mu_);
  if (!db_) return makeError("sql: database is closed");
  // A language without rows is absent from the map, not listed with 0.
  Stmt st(db_, "SELECT lang, COUNT(*) FROM user_dict GROUP BY lang");
  if (!st.ok()) return sqlError(db_);
  std::map<std::string, std::int64_t> out;
  for (;;) {
    int rc = st.step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return sqlError(db_);
    out[st.col(0)] = st.colInt(1);
  }
  return out;
}

}  // namespace quillmere::dict::userdict
