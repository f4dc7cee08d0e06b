// textCategory: tells a link from plain text.
#include <uriparser/Uri.h>

#include <algorithm>
#include <string>

#include "stowpad/text/unicode_text.hpp"
#include "stowpad/model/capture.hpp"

namespace stowpad {

namespace {

// Characters a URI may hold literally; everything else (non-ASCII included) is
// percent-encoded first, as a lenient URL parser would before checking the syntax.
bool allowedInUri(unsigned char c) {
  // Rejects controls, space, DEL and every non-ASCII byte. '%' passes, so escapes already in the
  // text are not encoded twice.
  if (c >= 0x80 || c <= 0x20 || c == 0x7F) return false;
  switch (c) {
    case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
      return false;
    default:
      return true;
  }
}

std::string encodeInvalidCharacters(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // The unsigned copy keeps bytes from 0x80 up positive, so both table indexes stay within 0 to
    // 15. The UTF-8 bytes C3 A9 become "%C3%A9".
    const auto c = static_cast<unsigned char>(ch);
    if (allowedInUri(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

}  // namespace

CaptureCategory textCategory(std::string_view input) {
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(input);
  // Inner whitespace has to be caught before encoding, which would turn a space into "%20" and let
  // a sentence starting with a web address pass as a link.
  if (trimmed.empty() || text::containsWhitespace(trimmed)) return CaptureCategory::text;

  const std::string uriText = encodeInvalidCharacters(trimmed);
  UriUriA uri;
  const char* errorPos = nullptr;
  if (uriParseSingleUriA(&uri, uriText.c_str(), &errorPos) != URI_SUCCESS) return CaptureCategory::text;
  std::string scheme;
  // The parser's ranges point into uriText, which must therefore outlive uri.
  if (uri.scheme.first != nullptr) scheme.assign(uri.scheme.first, uri.scheme.afterLast);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  // Both a missing and an empty host fail this test, so "http:" alone stays text. It is evaluated
  // before the members are freed.
  const bool hasHost = uri.hostText.first != nullptr && uri.hostText.afterLast != uri.hostText.first;
  uriFreeUriMembersA(&uri);
  return (scheme == "https" || scheme == "http") && hasHost ? CaptureCategory::link : CaptureCategory::text;
}

}  // namespace stowpad
