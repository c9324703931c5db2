// LaTeX (a small math subset) to Office Math markup.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::renderer::docx {

// Nesting deeper than this (braces, scripts, arguments) is not converted:
// the caller writes the formula as plain text.
constexpr int kMaxFormulaDepth = 64;

// The markup to put inside m:oMath, or nothing when the formula is empty,
// yields no markup or nests too deep.
std::optional<std::string> latexToOMML(std::string_view latex);

// For the formula marker "⟨formula:" + LaTeX + "⟩": latexToOMML of the LaTeX.
std::optional<std::string> extractFormulaOMML(std::string_view text);

}  // namespace quillmere::renderer::docx
