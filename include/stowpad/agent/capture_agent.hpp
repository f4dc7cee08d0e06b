// CaptureAgent: the read-only queries of the command line and the MCP server.
// `run` dispatches a command line; the query functions are shared by both.
// Single-threaded: one command or request at a time.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stowpad/platform/json.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_index.hpp"
#include "stowpad/store/library_opening_caches.hpp"

namespace stowpad {

class ServerCaches;

class CaptureAgent {
 public:
  // Opens the library a command works on; throws on failure. The library is shared:
  // the opener may keep a reference (the command line does, so that a large library
  // is not torn down just before the process ends). `caches` is given by the MCP
  // loop only (nullptr otherwise) and is meant for an existing opening of Library.
  using ReadLibrary = std::function<std::shared_ptr<const Library>(LibraryOpeningCaches* caches)>;

  // Opens the library for one command-line query as an index (see LibraryIndex);
  // `texts` tells whether names and texts are needed. Throws on failure. (Shared, so
  // that a one-shot command can leave it to the end of the process.)
  using ReadIndex = std::function<std::shared_ptr<const LibraryIndex>(LibraryIndex::Texts texts)>;

  struct Streams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
  };

  // Runs one command line (arguments without the program name) and returns the exit
  // status: 0 when done, 1 when `list`, `search` or `get` failed (its description is
  // then on `err`) or when `mcp` stopped because `out` failed. The library is opened only by `list`, `search`, `get` and each
  // MCP tool call. With `readIndex`, `list`, `search` and `get` open the library
  // through it and decode only the records they answer (same output, same errors).
  static int run(const std::vector<std::string>& arguments, const std::optional<std::string>& librarySelectionHelp,
                 const ReadLibrary& readLibrary, Streams streams, const ReadIndex& readIndex = {});

  // Runs the query "search_captures" or "get_capture" with its arguments (a JSON
  // object; any other value counts as no arguments). Throws Error ("Stowpad" domain)
  // 404 "Capture not found" or 400 "Unknown tool".
  static Json call(std::string_view name, const Json& arguments, const Library& library);
  // The capture record of one capture: the JSON object the answers are made of.
  static Json record(const Capture& capture, const Library& library);
  // What a request that ran out of memory answers: what was asked (the query's name
  // over MCP, the command as typed on the command line), and over how many records
  // (nothing: the library was not open yet).
  static std::string outOfMemory(std::string_view query, std::optional<std::size_t> records);
  // The JSON text of a value: compact, keys sorted by code point, "/" escaped;
  // "null" when the value cannot be written.
  static std::string data(const Json& value);
  // Writes data(value) and a line feed to `out`, and flushes.
  static void output(const Json& value, std::ostream& out);
  // The version reported to MCP clients: the build's version setting, else "development".
  static const std::string& applicationVersion();

  // The MCP server loop on `in`/`out` until end of input (true), or until writing
  // to `out` fails (false: the rest of the input is left unread). It keeps what
  // makes reopening the library cheaper (see ServerCaches) for its own lifetime.
  static bool serve(const ReadLibrary& readLibrary, std::istream& in, std::ostream& out);
  // The same with caches the caller made and keeps, for a process that serves one
  // stream after another.
  static bool serve(const ReadLibrary& readLibrary, std::istream& in, std::ostream& out, ServerCaches& caches);
};

}  // namespace stowpad
