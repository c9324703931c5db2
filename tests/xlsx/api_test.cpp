// /api/xlsx/read through the real server on loopback with the real reader.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../app/temp_dir.h"
#include "../server/client.h"
#include "app/app.h"
#include "base/files.h"
#include "parser/registry.h"
#include "parser/xlsx/workbook.h"
#include "server/api/server.h"

using nlohmann::json;

namespace {

const std::string kDir = std::string(QM_SOURCE_DIR) + "/tests/fixtures/xlsx/";

class XlsxApi : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_ = quillmere::parser::NewRegistry();
    handler_.Parsers = registry_.get();
    auto s = quillmere::server::api::StartServer(handler_);
    ASSERT_TRUE(s.ok()) << s.error();
    server_ = std::move(s).value();
    char tmpl[] = "/tmp/qm-xlsx-api-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    tmp_ = tmpl;
  }
  void TearDown() override {
    server_.reset();
    std::system(("rm -rf '" + tmp_ + "'").c_str());
  }
  qmtest::Reply get(const std::string& path) {
    qmtest::Req q;
    q.target = "/api/xlsx/read" + (path.empty() ? std::string() : "?path=" + qmtest::percentEncode(path));
    return qmtest::request(server_->port(), q);
  }

  std::shared_ptr<quillmere::parser::Registry> registry_;
  quillmere::server::api::Handler handler_;
  std::unique_ptr<quillmere::server::api::Server> server_;
  std::string tmp_;
};

TEST_F(XlsxApi, AnswersTheWorkbookJson) {
  const std::string path = kDir + "lo/layout.xlsx";
  auto direct = quillmere::parser::xlsx::ReadXLSX(path);
  ASSERT_TRUE(direct.ok()) << direct.error();
  auto r = get(path);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_TRUE(r.body == *direct);
  EXPECT_EQ(json::parse(r.body)["sheets"].size(), 4u);
}

TEST_F(XlsxApi, RefusesWhatIsNoWorkbook) {
  auto missing = get("");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(json::parse(missing.body)["error"], "missing path");

  auto gone = get(tmp_ + "/none.xlsx");
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(json::parse(gone.body)["error"], "stat " + tmp_ + "/none.xlsx: no such file or directory");

  auto whole = quillmere::base::readFile(kDir + "layout.xlsx");
  ASSERT_TRUE(whole.ok());
  ASSERT_TRUE(quillmere::base::writeFile(tmp_ + "/cut.xlsx", whole->substr(0, whole->size() / 2)).ok());
  ASSERT_TRUE(quillmere::base::writeFile(tmp_ + "/table.csv", "a,b\n1,2\n").ok());
  for (const std::string& p : {kDir + "lo/formats.xls", tmp_ + "/table.csv", tmp_ + "/cut.xlsx"}) {
    auto r = get(p);
    EXPECT_EQ(r.status, 422) << p;
    std::string err = json::parse(r.body)["error"];
    EXPECT_EQ(err.rfind("open xlsx: ", 0), 0u) << p << ": " << err;
  }
}

// The bound operation as the page calls it: JSON arguments, the text back,
// and the error's message for a file that is no workbook.
TEST(XlsxBinding, ReadXLSXAnswersTheSameText) {
  qmtest::TempDir dir;
  quillmere::app::AppOptions o;
  o.dataFolder = dir.path("data");
  o.registry = quillmere::parser::NewRegistry();
  quillmere::app::App app(o);
  auto call = [&](const json& args) -> quillmere::Result<std::string> {
    for (auto& b : app.bindings())
      if (b.name == "ReadXLSX") return b.call(args.dump());
    return quillmere::makeError("no binding");
  };
  const std::string path = kDir + "formats.xlsx";
  auto direct = quillmere::parser::xlsx::ReadXLSX(path);
  ASSERT_TRUE(direct.ok());
  auto r = call(json::array({path}));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(json::parse(*r), json(*direct));  // a JSON text result
  auto bad = call(json::array({kDir + "lo/formats.xls"}));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("open xlsx: ", 0), 0u) << bad.error();
}

}  // namespace
