#include "stowpad/text/text_search_form.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/text/element_codes.hpp"
#include "core/text/form_pieces.hpp"
#include "core/text/processed_elements.hpp"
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

struct TextSearchForm::Impl {
  std::string localeId;
  std::unique_ptr<icu::RuleBasedCollator> collator;
  std::unique_ptr<ElementProcessing> processing;
  ElementCodes codes;
  bool available = false;
  std::size_t count = 0;
  std::string buffer;                        // every text's codes, one after another
  std::vector<std::uint32_t> textStart;      // count + 1: where each text's codes start
  std::string exceptions;                    // each text's bound exceptions, as varint deltas
  std::vector<std::uint32_t> exceptionStart; // count + 1
  std::vector<bool> ask;                     // texts left to the full search

  bool appendText(std::string_view text, FormPieces& pieces, std::vector<std::uint32_t>& scratch);
  void addText(std::string_view text, FormPieces& pieces, std::vector<std::uint32_t>& scratch);
  bool matchAllowed(std::size_t position, std::uint32_t start, std::uint32_t end) const;
  // The processed elements of `query`; false when it is left to the full search.
  bool queryElements(std::string_view query, std::vector<ProcessedElement>& elements) const;
};

namespace {

// Whether `codes` hold `query` where its `exceptions` (ascending) allow a match.
bool holds(std::string_view codes, std::string_view query, const std::vector<std::uint32_t>& exceptions) {
  std::size_t from = 0;
  while (from + query.size() <= codes.size()) {
    const void* found = ::memmem(codes.data() + from, codes.size() - from, query.data(), query.size());
    if (found == nullptr) return false;
    const auto hit = static_cast<std::uint32_t>(static_cast<const char*>(found) - codes.data());
    const auto end = static_cast<std::uint32_t>(hit + query.size());
    if (!std::binary_search(exceptions.begin(), exceptions.end(), hit << 1) &&
        !std::binary_search(exceptions.begin(), exceptions.end(), end << 1 | 1)) {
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
  const std::size_t start = buffer.size();
  scratch.clear();
  const bool exact = available && text.size() <= static_cast<std::size_t>(INT32_MAX) && appendText(text, pieces, scratch);
  if (!exact || buffer.size() > UINT32_MAX / 2) {
    buffer.resize(start);
    ask.push_back(true);
  } else {
    ask.push_back(false);
    std::uint32_t previous = 0;
    for (const std::uint32_t exception : scratch) {
      appendVarint(exception - previous, exceptions);
      previous = exception;
    }
  }
  textStart.push_back(static_cast<std::uint32_t>(buffer.size()));
  exceptionStart.push_back(static_cast<std::uint32_t>(exceptions.size()));
}

// Whether the text at `position` lets a match start at code offset `start` and end
// before `end`.
bool TextSearchForm::Impl::matchAllowed(std::size_t position, std::uint32_t start, std::uint32_t end) const {
  const char* at = exceptions.data() + exceptionStart[position];
  const char* const last = exceptions.data() + exceptionStart[position + 1];
  const std::uint32_t noStart = start << 1;
  const std::uint32_t noEnd = end << 1 | 1;
  std::uint32_t value = 0;
  while (at < last) {
    value += readVarint(at);
    if (value == noStart || value == noEnd) return false;
    if (value > noEnd) break;
  }
  return true;
}

TextSearchForm::TextSearchForm(const std::string& localeId, std::size_t count, const TextAt& textAt)
    : impl_(std::make_unique<Impl>()) {
  Impl& form = *impl_;
  form.localeId = localeId;
  form.collator = makeSearchCollator(localeId);
  form.processing = std::make_unique<ElementProcessing>(*form.collator);
  form.count = count;
  form.textStart.reserve(count + 1);
  form.exceptionStart.reserve(count + 1);
  form.ask.reserve(count);
  form.textStart.push_back(0);
  form.exceptionStart.push_back(0);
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
  return form.buffer.capacity() + form.exceptions.capacity() +
         (form.textStart.capacity() + form.exceptionStart.capacity()) * sizeof(std::uint32_t) + form.ask.capacity() / 8 +
         form.codes.memoryBytes();
}

void TextSearchForm::find(std::string_view query, std::vector<Answer>& answers) const {
  const Impl& form = *impl_;
  answers.assign(form.count, Answer::ask);
  std::vector<ProcessedElement> elements;
  if (!form.queryElements(query, elements)) return;
  for (std::size_t position = 0; position < form.count; ++position) {
    if (!form.ask[position]) answers[position] = Answer::no;
  }
  std::string codes;
  for (const ProcessedElement& element : elements) {
    if (!form.codes.appendKnown(element.value, codes)) return;  // no text has that element
  }
  const char* const base = form.buffer.data();
  const std::size_t total = form.buffer.size();
  const std::size_t length = codes.size();
  std::size_t from = 0;
  std::size_t position = 0;
  while (from + length <= total) {
    const void* found = ::memmem(base + from, total - from, codes.data(), length);
    if (found == nullptr) break;
    const auto hit = static_cast<std::size_t>(static_cast<const char*>(found) - base);
    position = static_cast<std::size_t>(std::upper_bound(form.textStart.begin() + static_cast<std::ptrdiff_t>(position),
                                                         form.textStart.begin() + static_cast<std::ptrdiff_t>(form.count), hit) -
                                        form.textStart.begin()) - 1;
    const std::size_t textEnd = form.textStart[position + 1];
    const auto start = static_cast<std::uint32_t>(hit - form.textStart[position]);
    if (hit + length <= textEnd && form.matchAllowed(position, start, start + static_cast<std::uint32_t>(length))) {
      answers[position] = Answer::yes;
      from = textEnd;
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
  std::vector<ProcessedElement> elements;
  if (!form.queryElements(query, elements)) return;
  // The query's elements are given codes first; a text's own later.
  std::string codes;
  for (const ProcessedElement& element : elements) {
    if (!form.codes.append(element.value, codes)) return;
  }
  std::string text;
  std::vector<std::uint32_t> exceptions;
  for (std::size_t position = 0; position < count; ++position) {
    text.clear();
    textAt(position, text);
    form.buffer.clear();
    exceptions.clear();
    if (text.size() > static_cast<std::size_t>(INT32_MAX) || !form.appendText(text, pieces, exceptions)) continue;
    answers[position] = holds(form.buffer, codes, exceptions) ? Answer::yes : Answer::no;
  }
}

}  // namespace stowpad::text
