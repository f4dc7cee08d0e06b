// FormPieces: the search form of pieces of text. A text is cut between two plain
// characters: printable ASCII that collates alone (no contraction or prefix rule
// of the collator holds it) as one element with a primary weight. Nothing crosses
// such a cut: no contraction, no normalisation, no character cluster, no shifted
// state. So each piece's elements and match bounds are those it has in any text,
// and a plain character on its own is one code where matches may start and end.
// Other pieces are worked out by ICU (with a plain character after them, as they
// have in the text) and remembered by their bytes, as the same words recur.
// Used while one form is built, from one thread.
#pragma once

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/tblcoll.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text/element_codes.hpp"
#include "core/text/processed_elements.hpp"

namespace stowpad::text {

struct FormPiece {
  std::string codes;
  // (byte offset in `codes` << 1) | kind, ascending, where the code's rule does not
  // hold: kind 0 whether a match may start there, kind 1 whether one may end before
  // it (the offset of the element after the match; at the end, matches may end).
  std::vector<std::uint32_t> exceptions;
  bool exact = true;  // false: the text holding it is left to the full search
};

class FormPieces {
 public:
  FormPieces(const icu::RuleBasedCollator& collator, ElementCodes& codes);

  // False when the form cannot answer for this collator at all.
  bool available() const noexcept { return available_; }
  bool plain(unsigned char c) const noexcept { return plain_[c]; }
  const std::string& plainCode(unsigned char c) const noexcept { return plainCodes_[c]; }
  // The piece `utf8` of a text: it starts the text or a plain character, and ends
  // the text or before a plain character.
  const FormPiece& piece(std::string_view utf8, bool startsText, bool endsText);

 private:
  FormPiece make(std::string_view utf8, bool endsText);
  void findPlainCharacters(const icu::RuleBasedCollator& collator);

  ElementProcessing processing_;
  ElementCodes& codes_;
  std::unique_ptr<icu::BreakIterator> characters_;
  const icu::Normalizer2* nfd_ = nullptr;
  bool available_ = false;
  std::array<bool, 256> plain_{};
  std::array<std::string, 256> plainCodes_;
  char16_t follower_ = 0;  // a plain character set after a piece that does not end the text
  std::unordered_map<std::string, FormPiece> known_;
  std::size_t knownBytes_ = 0;
  std::vector<ProcessedElement> elements_;  // scratch
};

}  // namespace stowpad::text
