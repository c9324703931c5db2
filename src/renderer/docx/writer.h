// The .docx writer: one Document of the model to the bytes of a
// word-processing package (the same bytes for "docx", "doc" and "wps").
#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "base/http_client.h"
#include "base/result.h"
#include "core/document.h"

namespace quillmere::renderer::docx {

struct Options {
  // Current local time as RFC 3339 ("2026-12-15T08:00:00+01:00"); the writer
  // reads it once per call (core properties and comment dates).
  std::function<std::string()> clock;
  // Pictures named by an http(s) address: each request bounded by `http`,
  // and the whole document by a count and a total time, so a save cannot hang.
  base::HttpLimits http;
  int maxRemotePictures = 20;
  std::chrono::milliseconds remoteBudget{30000};
};

class Renderer {
 public:
  Result<std::string> Render(const core::Document& doc, const Options& opts = {}) const;
};

// RenderToBytes' entry for "docx", "doc" and "wps".
Result<std::string> WriteDOCX(const core::Document& doc);

}  // namespace quillmere::renderer::docx
