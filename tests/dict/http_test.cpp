// The dictionary routes on a fresh host: a client that only speaks HTTP gets
// real answers, with no bound operation called first.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../server/client.h"
#include "dict/manager.h"
#include "dict/userdict/store.h"
#include "server/api/server.h"
#include "test_support.h"

namespace quillmere::dict {
namespace {

qmtest::Reply call(int port, const char* method, const std::string& target, const std::string& body = "") {
  qmtest::Req r;
  r.method = method;
  r.target = target;
  r.body = body;
  return qmtest::request(port, r);
}

// The steps build on each other: the first check loads the dictionaries, the suggestions use them,
// and the last check depends on the word learned just before it.
TEST(DictHttp, FreshHostAnswersRealErrors) {
  // Caches kept between runs, as in the manager tests (checked against the data).
  std::string root = std::string(QM_BINARY_DIR) + "/dict-test-home";
  std::filesystem::create_directories(root + "/home/.quillmere");
  ::setenv("HOME", (root + "/home").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  // The personal dictionary is new for each run, unlike the caches, so a word learned earlier
  // cannot affect the result. The folder is declared before the store and manager and therefore
  // outlives them.
  testing::TempDir dir;
  auto store = userdict::Store::Open(dir.file("userdict.sqlite"));
  ASSERT_TRUE(store.ok());
  auto m = NewManager(std::shared_ptr<userdict::Store>(std::move(store.value())));
  m->SetCacheDir(root + "/home/.quillmere");
  m->SetReadyTimeoutForTest(60000);  // a wait would show up as a hang, not as "no errors"

  server::api::Handler h;
  // The handler takes a plain pointer, so the manager must outlive the server; declaration order
  // ensures that, as locals are destroyed in reverse.
  h.Dict = m.get();
  auto srv = server::api::StartServer(h);
  ASSERT_TRUE(srv.ok()) << (srv.ok() ? "" : srv.error());
  int port = srv.value()->port();

  // The space in the text has to be percent-encoded to fit in a request target.
  auto check = call(port, "GET", "/api/dict/check?text=" + qmtest::percentEncode("hellp world") + "&lang=en");
  ASSERT_EQ(check.status, 200) << check.body;
  auto j = nlohmann::json::parse(check.body);
  ASSERT_EQ(j["errors"].size(), 1u) << check.body;
  EXPECT_EQ(j["errors"][0]["word"], "hellp");
  EXPECT_EQ(j["errors"][0]["start"], 0);
  // The end is exclusive: "hellp" covers 0 to 4, so it is 5.
  EXPECT_EQ(j["errors"][0]["end"], 5);
  EXPECT_EQ(j["errors"][0]["lang"], "en");
  auto sug = j["errors"][0]["suggest"];
  EXPECT_NE(std::find(sug.begin(), sug.end(), "hello"), sug.end()) << check.body;
  // Nothing here loaded the dictionaries directly, so the request itself must have done it.
  EXPECT_TRUE(m->IsReady());

  auto s = call(port, "GET", "/api/dict/suggest?word=wrold&lang=en&n=3");
  ASSERT_EQ(s.status, 200);
  auto c = nlohmann::json::parse(s.body)["candidates"];
  ASSERT_TRUE(c.is_array()) << s.body;
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c[0]["word"], "world");
  // Swapping two neighbouring letters counts as one edit: "wrold" becomes "world" at distance 1,
  // not 2.
  EXPECT_EQ(c[0]["distance"], 1);

  auto mixed = call(port, "GET", "/api/dict/suggest?word=x&lang=mixed");
  // A language with no suggestions of its own answers null, which clients can tell from an empty
  // list.
  EXPECT_EQ(nlohmann::json::parse(mixed.body)["candidates"], nullptr);

  auto learn = call(port, "POST", "/api/dict/learn", R"({"word":"Zorblatt","lang":"en"})");
  ASSERT_EQ(learn.status, 200) << learn.body;
  // The same server is asked again without a restart, so the learned word must take effect at
  // once.
  auto again = call(port, "GET", "/api/dict/check?text=Zorblatt&lang=en");
  EXPECT_EQ(nlohmann::json::parse(again.body)["errors"].size(), 0u) << again.body;
}

}  // namespace
}  // namespace quillmere::dict
