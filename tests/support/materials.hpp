// Materials for tests: notes numbered in order of their date, with the fields a
// quick note gets.
#pragma once

#include <string>

#include "stowpad/model/capture.hpp"
#include "support/timestamp_text.hpp"

namespace stowpad::testing {

// Note `number` ("Note N" unless `text` is given), a minute and a bit after the one
// before it, with a fresh stored file name.
inline Capture note(int number, std::string text = "") {
  if (text.empty()) text = "Note " + std::to_string(number);
  return Capture(text.substr(0, 48), "text", Uuid::random().string() + ".txt", text,
                 Timestamp{at("2024-05-05T10:00:00Z").seconds + number * 61.25}, std::nullopt, std::nullopt,
                 CaptureSource::manual, CaptureCategory::text, CaptureOrigin::quickNote);
}

}  // namespace stowpad::testing
