// The capture queries with the matchers they search with: the command line passes
// fresh ones, the MCP server the ones it keeps between requests. Agent-internal.
#pragma once

#include <string_view>

#include "query_text_matcher.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {

// CaptureAgent::call with the given matchers.
Json callQuery(std::string_view name, const Json& arguments, const Library& library, QueryTextMatchers& matchers);

}  // namespace stowpad
