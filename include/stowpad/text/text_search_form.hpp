// TextSearchForm: a compact form of many texts that answers "does this text contain
// the query, ignoring case" (the answer of LocaleTextSearch) for a query never seen
// before at memory speed. Each text is kept as the sequence of collation elements a
// string search compares, one short code per distinct element (letters of either
// case share a code), with the few places where a match may not start or end. A
// query is turned into codes once and found with one scan over all the texts.
// Texts are cut into pieces between plain characters that collate alone, and each
// distinct piece is worked out by ICU once, so building costs little more than
// reading the texts. The rare texts or queries the form cannot answer exactly are
// left to LocaleTextSearch (Answer::ask).
// Immutable once built; `find` may be called from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace stowpad::text {

class TextSearchForm {
 public:
  enum class Answer : std::uint8_t { no, yes, ask };
  // Appends text `position` to `out`.
  using TextAt = std::function<void(std::size_t position, std::string& out)>;

  // The form of texts 0..count-1 under the locale `localeId` ("root" is the root
  // locale). Throws the application error "Text comparison is unavailable." when
  // the locale has no collator.
  TextSearchForm(const std::string& localeId, std::size_t count, const TextAt& textAt);
  ~TextSearchForm();
  TextSearchForm(const TextSearchForm&) = delete;
  TextSearchForm& operator=(const TextSearchForm&) = delete;

  const std::string& localeId() const noexcept;
  std::size_t size() const noexcept;
  // For each text, whether it contains the non-empty `query` (UTF-8), or ask when
  // LocaleTextSearch must say.
  void find(std::string_view query, std::vector<Answer>& answers) const;
  // The answers of `find` for one query over texts read once and not kept: what a
  // single query costs with a form, without the form's memory.
  static void findOnce(const std::string& localeId, std::string_view query, std::size_t count, const TextAt& textAt,
                       std::vector<Answer>& answers);
  // The bytes the form keeps.
  std::size_t memoryBytes() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace stowpad::text
