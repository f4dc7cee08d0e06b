// The JSON form of Capture on top of the pull reader and the writer, for the
// store's files. Free functions; thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "stowpad/platform/json_reader.hpp"
#include "stowpad/platform/json_writer.hpp"
#include "stowpad/model/capture.hpp"

namespace stowpad {

// Writes one capture as a JSON object; throws Error (json) on a non-finite number.
void writeCapture(JsonWriter& writer, const Capture& capture);
// Whether writeCapture would write exactly `bytes` (one object, nothing around it).
// Cheaper than encoding: nothing is written.
bool encodesAs(const Capture& capture, std::string_view bytes);
// Reads one capture object strictly; throws Error (json) naming what is wrong.
Capture readCapture(JsonReader& reader);
// Reads a JSON array of captures into `out` (appending). `progress`, when given, is
// called after each element with the reader's offset, so that callers can release
// input they no longer need.
void readCaptureArray(JsonReader& reader, std::vector<Capture>& out,
                      const std::function<void(std::size_t offset)>& progress = {});

}  // namespace stowpad
