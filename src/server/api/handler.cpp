// The API's routes over the format registry, the writers, the workbook
// reader and the dictionary manager.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/log.h"
#include "core/json.h"
#include "dict/json.h"
#include "dict/service.h"
#include "parser/registry.h"
#include "parser/xlsx/workbook.h"
#include "parser/xlsx/workbook_json.h"
#include "server/api/multipart.h"
#include "server/api/routes.h"
#include "server/api/upload.h"

namespace quillmere::server::api {

namespace {

// Guards g_backends. Readers copy what they need under this lock and call the copy after releasing
// it, so a long render does not block other requests and a swap cannot destroy a function while it
// runs.
std::mutex g_backendsMu;
Backends g_backends;

Result<renderer::Rendered> render(const core::Document& doc, std::string_view format) {
  std::function<Result<renderer::Rendered>(const core::Document&, std::string_view)> f;
  {
    std::lock_guard<std::mutex> lk(g_backendsMu);
    f = g_backends.render;
  }
  return f ? f(doc, format) : renderer::RenderToBytes(doc, format);
}

// The workbook JSON of the file as its answer: streamed from the real reader
// (which refuses a workbook past its caps before the first piece, so an
// answer never breaks off after a success status), or a test's stand-in.
void answerWorkbook(const std::string& path, Response& res) {
  std::function<Result<std::string>(const std::string&)> f;
  parser::xlsx::ReadLimits limits;
  {
    std::lock_guard<std::mutex> lk(g_backendsMu);
    f = g_backends.readXLSX;
    if (g_backends.xlsxMaxJson > 0) limits.maxJson = g_backends.xlsxMaxJson;
  }
  constexpr std::string_view kType = "text/plain; charset=utf-8";
  if (f) {
    auto wb = f(path);
    if (!wb.ok()) return res.error(422, wb.error());
    return res.text(200, std::move(wb).value(), std::string(kType));
  }
  // stream() stores the lambda and returns; the read happens later. The path and the limits are
  // therefore captured by value, as the locals and arguments of this call are gone by then.
  res.stream(
      200, std::string(kType),
      [path, limits](const BodyWriter& write) -> Status {
        return parser::xlsx::StreamXLSX(
            path,
            [&](std::string_view piece) {
              write(piece);
              return true;
            },
            limits);
      },
      422);
}

std::string jsonText(const nlohmann::ordered_json& j) {
  // By default nlohmann's dump throws on invalid UTF-8. The replace handler writes U+FFFD instead,
  // so a stray byte in a string does not abort the answer.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Relative to the working folder, then cleaned ("." and ".." resolved
// lexically, no trailing slash).
Result<std::string> absolutePath(std::string_view p) {
  if (Status ok = base::checkPath(p); !ok.ok()) return makeError(ok.error());
  std::filesystem::path path{std::string(p)};
  if (!path.is_absolute()) {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec) return makeError("getwd: " + ec.message());
    path = cwd / path;
  }
  // With the working folder /srv, "a/../b.md" becomes "/srv/b.md", and "/srv/x/.." normalises to
  // "/srv/", whose slash the loop below removes. The size test keeps the root "/" from becoming
  // empty. No symbolic link is followed and the file need not exist.
  std::string s = path.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// {document, warnings, path[, rawContent]}
std::string openResult(const core::Document* doc, const std::vector<core::Warning>& warnings,
                       std::string_view path, const std::string* raw) {
  std::string out = "{\"document\":";
  if (doc)
    core::AppendDocument(out, *doc);
  else
    out += "null";
  out += ",\"warnings\":";
  core::AppendWarnings(out, warnings);
  out += ",\"path\":";
  core::AppendJsonString(out, path);
  if (raw) {
    out += ",\"rawContent\":";
    // Base64 because the file's bytes may not be valid UTF-8, which a JSON string must be.
    core::AppendJsonString(out, base::base64Encode(*raw));
  }
  out += "}";
  return out;
}

// The same answer with the document's JSON written by its reader as it reads
// (pieces of about a megabyte), so neither the model of a large file nor the
// whole answer is held. `pathOf` gives the answer's path once the read has
// succeeded. Fails before its first piece when the file cannot be read.
BodyProducer streamedOpenResult(const parser::Registry& parsers, std::string name, std::string_view data,
                                std::function<std::string()> pathOf) {
  // The registry is held by reference and the data as a view, so both must outlive the producer,
  // which runs after this function and its caller have returned. The name and pathOf are owned by
  // the lambda.
  return [&parsers, name = std::move(name), data, pathOf = std::move(pathOf)](const BodyWriter& write) -> Status {
    // The opening of the object is held back until the first piece arrives. A read that fails
    // before that has written nothing, so the answer can still turn into an error status.
    bool begun = false;
    auto warnings = parsers.WriteJson(name, data, [&](std::string_view piece) {
      if (!begun) write("{\"document\":");
      begun = true;
      write(piece);
    });
    if (!warnings.ok()) return warnings.takeError();
    // A successful read that gave no piece still needs a complete object, so the tail then starts
    // with a null document.
    std::string tail = begun ? "" : "{\"document\":null";
    tail += ",\"warnings\":";
    core::AppendWarnings(tail, *warnings);
    tail += ",\"path\":";
    // Called this late so that, for an upload, keepUploadCopy does not run when the reader refuses
    // the file.
    core::AppendJsonString(tail, pathOf());
    tail += "}";
    write(tail);
    return {};
  };
}

bool isRawTextPath(std::string_view absLower) {
  for (std::string_view ext : {".md", ".markdown", ".mdx", ".html", ".htm"})
    if (base::endsWith(absLower, ext)) return true;
  return false;
}

// A query value that may be missing or empty: "n" of the suggest route.
// Only ASCII digits count; anything else (signs included) gives 5.
std::int64_t suggestCount(const std::optional<std::string>& n) {
  constexpr std::int64_t kDefault = 5;
  if (!n || n->empty()) return kDefault;
  std::int64_t v = 0;
  for (char c : *n) {
    if (c < '0' || c > '9') return kDefault;
    int d = c - '0';
    // Tests before multiplying, since signed overflow is undefined. With v at 922337203685477580,
    // the digit 7 gives a limit of the same value and passes, ending at INT64_MAX; the digit 8
    // lowers the limit by one, so the result is 5.
    if (v > (INT64_MAX - d) / 10) return kDefault;  // beyond 64 bits: as unreadable
    v = v * 10 + d;
  }
  return v;
}

// Handlers for the routes. One instance is shared by all of them, so the methods keep no state
// between requests and work from the request, the response and h_. The registry and the dictionary
// may be absent, and each method that needs one tests for it before use.
class Routes {
 public:
  explicit Routes(const Handler& h) : h_(h) {}

  void health(const Request&, Response& res) { res.json(200, R"({"status":"ok"})"); }

  void openDocument(const Request& req, Response& res) {
    auto file = formFile(req.header("content-type"), req.body, "file");
    if (!file.ok()) return res.error(400, file.error());
    auto name = uploadBaseName(file->filename.value_or(""));
    if (!name.ok()) return res.error(400, name.error());
    if (!h_.Parsers) return res.error(500, "format registry unavailable");
    // A view into req.body, not a copy. The producer reads it after this method has returned, so
    // it relies on the request being kept until then.
    std::string_view data = file->data;
    res.stream(200, "application/json; charset=utf-8",
               streamedOpenResult(*h_.Parsers, *name, data, [n = *name, data] { return keepUploadCopy(n, data); }),
               422);
  }

  void readXLSXFile(const Request& req, Response& res) {
    auto p = req.queryValue("path");
    if (!p || p->empty()) return res.error(400, "missing path");
    auto abs = absolutePath(*p);
    if (!abs.ok()) return res.error(400, abs.error());
    struct stat st {};
    // Tested ahead of the read so that a missing file gives 404, not the 422 of a workbook that
    // cannot be read.
    if (::stat(abs->c_str(), &st) != 0) return res.error(404, "stat " + *abs + ": " + base::errnoText(errno));
    answerWorkbook(*abs, res);
  }

  // Shared by saving and PDF export. The format picks the writer, while ext and contentType just
  // label the answer. A body that cannot be decoded is the client's error, 400; a failing writer
  // gives 500.
  void renderDocument(const Request& req, Response& res, std::string_view format, std::string_view ext,
                      std::string_view contentType) {
    if (base::trimAscii(req.body).empty()) return res.error(400, "empty request body");
    core::DecodeReport report;
    auto doc = core::DecodeDocument(req.body, &report);
    if (!doc.ok()) return res.error(400, doc.error());
    if (report.skipped > 0)
      base::logWarn("document elements skipped", {{"skipped", static_cast<long long>(report.skipped)},
                                                  {"path", req.path}});
    auto out = render(*doc, format);
    if (!out.ok()) return res.error(500, out.error());
    res.text(200, std::move(out->bytes), std::string(contentType));
    res.setHeader("Content-Disposition", contentDisposition(doc->meta.title, ext));
  }

  void saveDocument(const Request& req, Response& res) {
    renderDocument(req, res, "docx", ".docx",
                   "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
  }

  void exportPDF(const Request& req, Response& res) {
    renderDocument(req, res, "pdf", ".pdf", "application/pdf");
  }

  void spellCheck(const Request& req, Response& res) {
    std::string text = req.queryValue("text").value_or("");
    // value_or replaces an absent key, not an empty one: "lang=" reaches the dictionary as an
    // empty string, while no lang at all means "en". Without a dictionary the answer is 200 with
    // an empty list.
    std::string lang = req.queryValue("lang").value_or("en");
    nlohmann::ordered_json out = {{"errors", nlohmann::ordered_json::array()}};
    if (h_.Dict) {
      // Agents that only use HTTP get real answers: the first call loads the
      // built-in dictionaries, as the bound operations do.
      h_.Dict->EnsureLoaded();
      out["errors"] = dict::toJson(h_.Dict->SpellCheck(text, lang));
    }
    res.json(200, jsonText(out));
  }

  void learnWord(const Request& req, Response& res) {
    auto parsed = core::ParseJson(req.body);
    if (!parsed.ok()) return res.error(400, parsed.error());
    const auto& j = *parsed;
    if (!j.is_object() && !j.is_null()) return res.error(400, "learn request: not an object");
    std::string word, lang, source;
    if (j.is_object()) {
      for (auto it = j.begin(); it != j.end(); ++it) {
        std::string* dst = base::equalsFoldAscii(it.key(), "word")     ? &word
                           : base::equalsFoldAscii(it.key(), "lang")   ? &lang
                           : base::equalsFoldAscii(it.key(), "source") ? &source
                                                                       : nullptr;
        // Unknown keys are passed over before the type test, so they may hold any value. A null
        // leaves the variable as it was.
        if (!dst || it->is_null()) continue;
        if (!it->is_string()) return res.error(400, "learn request: " + it.key() + " is not a string");
        *dst = it->get<std::string>();
      }
    }
    if (source.empty()) source = "manual";
    if (!h_.Dict) return res.error(500, "dictionary unavailable");
    Status st = h_.Dict->LearnUserWord(word, lang, source);
    if (!st.ok()) return res.error(500, st.error());
    res.json(200, R"({"status":"ok"})");
  }

  void suggest(const Request& req, Response& res) {
    std::string word = req.queryValue("word").value_or("");
    std::string lang = req.queryValue("lang").value_or("en");
    // "n=12" gives 12, "n=0" gives 0, and "n=-1" or "n=12x" gives 5.
    std::int64_t n = suggestCount(req.queryValue("n"));
    nlohmann::ordered_json out = {{"candidates", nlohmann::ordered_json::array()}};
    if (h_.Dict) {
      h_.Dict->EnsureLoaded();
      out["candidates"] = dict::toJson(h_.Dict->Suggest(word, lang, n));
    }
    res.json(200, jsonText(out));
  }

  void localFileOpen(const Request& req, Response& res) {
    auto p = req.queryValue("path");
    if (!p || p->empty()) return res.error(400, "missing path");
    auto abs = absolutePath(*p);
    if (!abs.ok()) return res.error(400, abs.error());
    auto opened = base::FileBytes::Open(*abs);
    if (!opened.ok()) return res.error(404, opened.error());
    // Shared ownership keeps the bytes valid for the producer, which outlives this call.
    auto file = std::make_shared<base::FileBytes>(std::move(opened).value());
    if (!h_.Parsers) return res.error(500, "format registry unavailable");
    const std::string_view data = file->bytes();
    const std::string changed = "read " + *abs + ": the file changed while it was read";
    if (isRawTextPath(base::toLowerAscii(*abs))) {
      // Parsing and rawContent both use this one copy, so they agree. The change test comes after
      // the copying; a later change to the file no longer matters.
      std::string raw(data);
      if (file->changed()) return res.error(422, changed);
      if (auto reader = h_.Parsers->PickByPath(*abs)) {
        auto parsed = reader->Parse(raw);
        if (!parsed.ok()) return res.error(422, parsed.error());
        return res.json(200, openResult(&parsed->document, parsed->warnings, *abs, &raw));
      }
      return res.json(200, openResult(nullptr, {}, *abs, &raw));
    }
    BodyProducer produce = streamedOpenResult(*h_.Parsers, *abs, data, [p = *abs] { return p; });
    // The lambda captures file although produce already has the data, because that is a view and
    // does not keep the bytes alive.
    res.stream(
        200, "application/json; charset=utf-8",
        [file, changed, produce = std::move(produce)](const BodyWriter& write) -> Status {
          // What was read from a file cut short under the read is not sent.
          Status st = produce([&](std::string_view piece) {
            if (!file->changed()) write(piece);
          });
          if (!st.ok()) return st;
          if (file->changed()) return makeError(changed);
          return {};
        },
        422);
  }

 private:
  Handler h_;
};

}  // namespace

void setBackendsForTest(Backends b) {
  std::lock_guard<std::mutex> lk(g_backendsMu);
  g_backends = std::move(b);
}

void registerRoutes(Router& router, const Handler& handler) {
  // The functions stored in the router each hold a copy of this pointer, so the Routes object
  // lives as long as any of them does.
  auto routes = std::make_shared<Routes>(handler);
  auto bind = [routes](void (Routes::*m)(const Request&, Response&)) {
    return [routes, m](const Request& req, Response& res) { ((*routes).*m)(req, res); };
  };
  router.addLight("GET", "/api/health", bind(&Routes::health));
  router.add("POST", "/api/doc/open", bind(&Routes::openDocument));
  router.add("GET", "/api/xlsx/read", bind(&Routes::readXLSXFile));
  router.addWork("POST", "/api/doc/save", bind(&Routes::saveDocument));
  router.addWork("POST", "/api/doc/export-pdf", bind(&Routes::exportPDF));
  router.add("GET", "/api/dict/check", bind(&Routes::spellCheck));
  router.add("POST", "/api/dict/learn", bind(&Routes::learnWord));
  router.add("GET", "/api/dict/suggest", bind(&Routes::suggest));
  router.add("GET", "/api/doc/local", bind(&Routes::localFileOpen));
}

}  // namespace quillmere::server::api
