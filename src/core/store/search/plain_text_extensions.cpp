// The file extensions whose files the material search reads as plain text. This is
// the one table of them: text and markup, data and configuration formats, source
// code, subtitles and logs. Anything else (including no extension) is not read.
#include <algorithm>
#include <array>

#include "stowpad/store/file_search_text.hpp"

namespace stowpad {

namespace {

// Sorted, lower case.
constexpr std::array<std::string_view, 71> kPlainTextExtensions = {
    "asc",  "bash", "bat",      "c",     "cc",   "cfg",  "conf", "cpp",  "cs",   "css",  "csv",  "cxx",
    "diff", "env",  "go",       "h",     "hh",   "hpp",  "htm",  "html", "hxx",  "ics",  "ini",  "java",
    "js",   "json", "jsonl",    "jsx",   "kt",   "kts",  "less", "lisp", "log",  "lua",  "m",    "markdown",
    "md",   "mjs",  "mm",       "patch", "php",  "pl",   "plist", "po",  "properties", "ps1", "py", "r",
    "rb",   "rs",   "rst",      "sass",  "scala", "scss", "sh",  "sql",  "srt",  "swift", "tex", "text",
    "toml", "ts",   "tsv",      "tsx",   "txt",  "vcf",  "vtt",  "xml",  "yaml", "yml",  "zsh"};

}  // namespace

bool isPlainTextExtension(std::string_view extension) noexcept {
  if (extension.empty() || extension.size() > 16) return false;
  std::array<char, 16> lower{};
  std::transform(extension.begin(), extension.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  const std::string_view key(lower.data(), extension.size());
  return std::binary_search(kPlainTextExtensions.begin(), kPlainTextExtensions.end(), key);
}

}  // namespace stowpad
