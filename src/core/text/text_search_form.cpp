#include "stowpad/text/text_search_form.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "core/text/element_codes.hpp"
#include "core/text/form_pieces.hpp"
#include "core/text/processed_elements.hpp"
#include "core/text/query_fit.hpp"
#include "core/text/search_collator.hpp"

namespace stowpad::text {

namespace {

void appendVarint(std::uint32_t value, std::string& out) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>(0x80 | (value & 0x7F)));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

std::uint32_t readVarint(const char*& at) {
  std::uint32_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

}  // namespace

constexpr char kEndOfText = '\xFF';
constexpr std::size_t kTextsPerMark = 32;
// A query of at most this many bytes per byte of a text may fit in it (QueryFit).
constexpr std::size_t kFitPerByte = QueryFit::kMaxContractionCharacters * QueryFit::kMaxElementsPerTextByte;

struct Mark {
  std::uint32_t code = 0;
  std::uint32_t exception = 0;
};

// A text of the form: its position and where its codes and exceptions start.
struct Cursor {
  std::size_t position = 0;
  std::size_t code = 0;
  std::size_t exception = 0;
};

struct TextSearchForm::Impl {
  std::string localeId;
  std::unique_ptr<icu::RuleBasedCollator> collator;
  std::unique_ptr<ElementProcessing> processing;
  ElementCodes codes;
  bool available = false;
  std::size_t count = 0;
  // Every text's codes, each followed by kEndOfText (no code holds that byte, so no
  // match found in the buffer crosses from one text into the next).
  std::string buffer;
  // Each text's bound exceptions as varint deltas (each plus one), ended by a zero.
  std::string exceptions;
  // Where every kTextsPerMark-th text starts in both: a hit's text is found from the
  // mark before it, so a text costs two bytes of bookkeeping rather than eight.
  std::vector<Mark> marks;
  std::vector<bool> ask;  // texts left to the full search
  std::size_t longestText = 0;  // in bytes, of those the form answers for

  bool appendText(std::string_view text, FormPieces& pieces, std::vector<std::uint32_t>& scratch);
  void addText(std::string_view text, FormPieces& pieces, std::vector<std::uint32_t>& scratch);
  Cursor cursorAt(std::size_t offset, const Cursor& from) const;
  bool matchAllowed(const Cursor& text, std::size_t hit, std::string_view query) const;
  // The processed elements of `query`; false when it is left to the full search.
  bool queryElements(std::string_view query, std::vector<ProcessedElement>& elements) const;
};

namespace {

// What the codes' rules say of a match of `query` at `hit` of `text` (a text's codes,
// or the form's buffer where kEndOfText ends each): whether it may start, and end.
std::pair<bool, bool> rulesAt(const ElementCodes& codes, std::string_view text, std::size_t hit,
                              std::string_view query) {
  const std::size_t end = hit + query.size();
  const bool start = (codes.rule(ElementCodes::idAt(query.data())) & ElementCodes::kMayStart) != 0;
  const bool atEnd = end == text.size() || text[end] == kEndOfText;
  return {start, atEnd || (codes.rule(ElementCodes::idAt(text.data() + end)) & ElementCodes::kMayEndBefore) != 0};
}

// Whether `text` (one text's codes) holds `query` where its `exceptions` (ascending)
// and the codes' rules allow a match.
bool holds(const ElementCodes& codes, std::string_view text, std::string_view query,
           const std::vector<std::uint32_t>& exceptions) {
  std::size_t from = 0;
  while (from + query.size() <= text.size()) {
    const void* found = ::memmem(text.data() + from, text.size() - from, query.data(), query.size());
    if (found == nullptr) return false;
    const auto hit = static_cast<std::uint32_t>(static_cast<const char*>(found) - text.data());
    const auto end = static_cast<std::uint32_t>(hit + query.size());
    const auto [start, finish] = rulesAt(codes, text, hit, query);
    if (start != std::binary_search(exceptions.begin(), exceptions.end(), hit << 1) &&
        finish != std::binary_search(exceptions.begin(), exceptions.end(), end << 1 | 1)) {
      return true;
    }
    from = hit + 1;
  }
  return false;
}

}  // namespace

bool TextSearchForm::Impl::queryElements(std::string_view query, std::vector<ProcessedElement>& elements) const {
  if (!available || query.empty() || query.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  const icu::UnicodeString pattern =
      icu::UnicodeString::fromUTF8(icu::StringPiece(query.data(), static_cast<std::int32_t>(query.size())));
  // A query of ignorables alone is a case of its own for the string search.
  return processing->hasWeightedElement(pattern) && processing->elementsOf(pattern, elements) && !elements.empty();
}

// Appends the codes of `text` to the buffer and its exceptions to `scratch`; false
// when some piece of it cannot be answered exactly.
bool TextSearchForm::Impl::appendText(std::string_view text, FormPieces& pieces, std::vector<std::uint32_t>& scratch) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t length = text.size();
  const std::size_t base = buffer.size();
  std::size_t i = 0;
  while (i < length) {
    // A plain character between cuts is one code, where matches start and end freely.
    if (pieces.plain(bytes[i]) && (i + 1 == length || pieces.plain(bytes[i + 1]))) {
      buffer += pieces.plainCode(bytes[i]);
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < length && !(pieces.plain(bytes[end - 1]) && pieces.plain(bytes[end]))) ++end;
    const FormPiece& piece = pieces.piece(text.substr(i, end - i), i == 0, end == length);
    if (!piece.exact) return false;
    const auto offset = static_cast<std::uint32_t>(buffer.size() - base);
    for (const std::uint32_t exception : piece.exceptions) scratch.push_back(exception + (offset << 1));
    buffer += piece.codes;
    i = end;
  }
  return buffer.size() - base <= UINT32_MAX / 4;
}

void TextSearchForm::Impl::addText(std::string_view text, FormPieces& pieces, std::vector<std::uint32_t>& scratch) {
  if (ask.size() % kTextsPerMark == 0) {
    marks.push_back({static_cast<std::uint32_t>(buffer.size()), static_cast<std::uint32_t>(exceptions.size())});
  }
  const std::size_t start = buffer.size();
  scratch.clear();
  const bool exact = available && text.size() <= static_cast<std::size_t>(INT32_MAX) && appendText(text, pieces, scratch);
  if (!exact || buffer.size() > UINT32_MAX / 2 || exceptions.size() > UINT32_MAX / 2) {
    buffer.resize(start);
    ask.push_back(true);
  } else {
    ask.push_back(false);
    longestText = std::max(longestText, text.size());
    std::uint32_t previous = 0;
    for (const std::uint32_t exception : scratch) {
      appendVarint(exception - previous + 1, exceptions);
      previous = exception;
    }
  }
  buffer.push_back(kEndOfText);
  exceptions.push_back('\0');
}

// The text that holds code `offset`, at or after `from`.
Cursor TextSearchForm::Impl::cursorAt(std::size_t offset, const Cursor& from) const {
  Cursor at = from;
  const auto mark = static_cast<std::size_t>(
      std::upper_bound(marks.begin(), marks.end(), offset, [](std::size_t o, const Mark& m) { return o < m.code; }) -
      marks.begin() - 1);
  if (mark * kTextsPerMark > at.position) at = {mark * kTextsPerMark, marks[mark].code, marks[mark].exception};
  for (;;) {
    const auto* end = static_cast<const char*>(std::memchr(buffer.data() + at.code, kEndOfText, buffer.size() - at.code));
    const auto endOffset = static_cast<std::size_t>(end - buffer.data());
    if (endOffset >= offset) return at;
    at.code = endOffset + 1;
    at.exception = static_cast<std::size_t>(
        static_cast<const char*>(std::memchr(exceptions.data() + at.exception, '\0', exceptions.size() - at.exception)) -
        exceptions.data()) + 1;
    ++at.position;
  }
}

// Whether `text` lets a match of `query` found at `hit` of the buffer start and end there.
bool TextSearchForm::Impl::matchAllowed(const Cursor& text, std::size_t hit, std::string_view query) const {
  auto [start, end] = rulesAt(codes, buffer, hit, query);
  const auto at = static_cast<std::uint32_t>(hit - text.code);
  const std::uint32_t startException = at << 1;
  const std::uint32_t endException = (at + static_cast<std::uint32_t>(query.size())) << 1 | 1;
  const char* next = exceptions.data() + text.exception;
  std::uint32_t value = 0;
  for (std::uint32_t delta = readVarint(next); delta != 0 && value <= endException; delta = readVarint(next)) {
    value += delta - 1;
    if (value == startException) start = !start;
    if (value == endException) end = !end;
  }
  return start && end;
}

TextSearchForm::TextSearchForm(const std::string& localeId, std::size_t count, const TextAt& textAt)
    : impl_(std::make_unique<Impl>()) {
  Impl& form = *impl_;
  form.localeId = localeId;
  form.collator = makeSearchCollator(localeId);
  form.processing = std::make_unique<ElementProcessing>(*form.collator);
  form.count = count;
  form.ask.reserve(count);
  FormPieces pieces(*form.collator, form.codes);
  form.available = pieces.available();
  std::string text;
  std::vector<std::uint32_t> scratch;
  for (std::size_t position = 0; position < count; ++position) {
    text.clear();
    textAt(position, text);
    form.addText(text, pieces, scratch);
  }
  form.buffer.shrink_to_fit();
  form.exceptions.shrink_to_fit();
}

TextSearchForm::~TextSearchForm() = default;

const std::string& TextSearchForm::localeId() const noexcept { return impl_->localeId; }

std::size_t TextSearchForm::size() const noexcept { return impl_->count; }

std::size_t TextSearchForm::memoryBytes() const noexcept {
  const Impl& form = *impl_;
  return form.buffer.capacity() + form.exceptions.capacity() + form.marks.capacity() * sizeof(Mark) +
         form.ask.capacity() / 8 + form.codes.memoryBytes();
}

void TextSearchForm::find(std::string_view query, std::vector<Answer>& answers) const {
  const Impl& form = *impl_;
  answers.assign(form.count, Answer::ask);
  const auto answerNo = [&] {
    for (std::size_t position = 0; position < form.count; ++position) {
      if (!form.ask[position]) answers[position] = Answer::no;
    }
  };
  // A query too long for every text is known not to fit without its elements
  // (what a huge query would cost).
  if (form.available && query.size() > kFitPerByte * form.longestText &&
      !QueryFit(query, *form.collator).mayFit(form.longestText)) {
    answerNo();
    return;
  }
  std::vector<ProcessedElement> elements;
  if (!form.queryElements(query, elements)) return;
  answerNo();
  std::string codes;
  for (const ProcessedElement& element : elements) {
    if (!form.codes.appendKnown(element.value, codes)) return;  // no text has that element
  }
  const char* const base = form.buffer.data();
  const std::size_t total = form.buffer.size();
  const std::size_t length = codes.size();
  std::size_t from = 0;
  Cursor text;
  while (from + length <= total) {
    const void* found = ::memmem(base + from, total - from, codes.data(), length);
    if (found == nullptr) break;
    const auto hit = static_cast<std::size_t>(static_cast<const char*>(found) - base);
    text = form.cursorAt(hit, text);
    if (form.matchAllowed(text, hit, codes)) {
      answers[text.position] = Answer::yes;
      from = static_cast<std::size_t>(static_cast<const char*>(std::memchr(base + hit, kEndOfText, total - hit)) - base) + 1;
    } else {
      from = hit + 1;
    }
  }
}

}  // namespace stowpad::text

namespace stowpad::text {

void TextSearchForm::findOnce(const std::string& localeId, std::string_view query, std::size_t count,
                              const TextAt& textAt, std::vector<Answer>& answers) {
  Impl form;
  form.collator = makeSearchCollator(localeId);
  form.processing = std::make_unique<ElementProcessing>(*form.collator);
  FormPieces pieces(*form.collator, form.codes);
  form.available = pieces.available();
  answers.assign(count, Answer::ask);
  if (!form.available) return;
  // A text too short for the query does not hold it (what a huge query would cost
  // otherwise); the query's codes are made when some text may hold it.
  const QueryFit fit(query, *form.collator);
  std::optional<std::string> codes;
  std::string text;
  std::vector<std::uint32_t> exceptions;
  for (std::size_t position = 0; position < count; ++position) {
    text.clear();
    textAt(position, text);
    if (!fit.mayFit(text.size())) {
      answers[position] = Answer::no;
      continue;
    }
    if (!codes) {
      std::vector<ProcessedElement> elements;
      if (!form.queryElements(query, elements)) return;
      codes.emplace();
      for (const ProcessedElement& element : elements) {
        if (!form.codes.append(element.value, *codes)) return;
      }
    }
    form.buffer.clear();
    exceptions.clear();
    if (text.size() > static_cast<std::size_t>(INT32_MAX) || !form.appendText(text, pieces, exceptions)) continue;
    answers[position] = holds(form.codes, form.buffer, *codes, exceptions) ? Answer::yes : Answer::no;
  }
}

}  // namespace stowpad::text
