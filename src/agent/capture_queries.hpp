// The capture queries with the matchers they search with: the command line passes
// fresh ones, the MCP server the ones it keeps between requests; and the same
// queries over a LibraryIndex, which decode only the records they answer.
// Agent-internal.
#pragma once

#include <string_view>

#include "query_text_matcher.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_index.hpp"

namespace stowpad {

// CaptureAgent::call with the given matchers.
Json callQuery(std::string_view name, const Json& arguments, const Library& library, QueryTextMatchers& matchers);
// The same answers (and errors) from an index of the library. A text query needs an
// index that kept the texts (LibraryIndex::Texts::keep).
Json callQuery(std::string_view name, const Json& arguments, const LibraryIndex& index, QueryTextMatchers& matchers);
// The capture record of `capture` whose stored file is at `path`.
Json captureRecord(const Capture& capture, std::string path);

}  // namespace stowpad
