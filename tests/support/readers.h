// Running the independent readers the tests compare against: a command's
// output, and python-docx's view of .docx files (tests/docxwriter/read_docx.py).
#pragma once
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qmtest {

// What the command prints; its wait status in `status` when asked.
inline std::string runCommand(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = st;
  return out;
}

// Whether every command named (space-separated) is on PATH. The checkers the
// tests call are installed by scripts/setup, so a test asserts this rather
// than skipping: a missing one is a broken machine, not a pass.
inline bool haveCommands(const std::string& names) {
  return std::system(("command -v " + names + " > /dev/null 2>&1").c_str()) == 0;
}

// {path: {paragraphs, tables, sections, core}}; discarded when the script
// fails (`out` then holds what it printed).
inline nlohmann::json readWithPythonDocx(const std::vector<std::string>& paths, std::string* out = nullptr) {
  std::string cmd = "/usr/bin/python3 '" + std::string(QM_SOURCE_DIR) + "/tests/docxwriter/read_docx.py'";
  for (const auto& p : paths) cmd += " '" + p + "'";
  std::string text = runCommand(cmd + " 2>&1");
  if (out) *out = text;
  return nlohmann::json::parse(text, nullptr, false);
}

// The style name python-docx gives the paragraph with exactly this text.
inline std::string styleOf(const nlohmann::json& doc, const std::string& text) {
  for (const auto& p : doc["paragraphs"])
    if (p["text"] == text) return p["style"].get<std::string>();
  return "(missing)";
}

}  // namespace qmtest
