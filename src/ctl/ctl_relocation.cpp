// copy-library.
#include "ctl_context.hpp"
#include "ctl_progress.hpp"

namespace stowpad::ctl {

namespace {

// The destination is the one positional word. The copy reports each finished file through the
// callback, and the root of the library it returns becomes the answer.
void copyLibrary(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const std::string destination = arguments.require(1)[0];
  Library& library = context.existingLibrary();
  ProgressTotals totals;
  // The walk over the whole library only feeds the progress line, so it is skipped when none is
  // drawn and the totals stay zero.
  if (ProgressLine::wanted()) totals.add(library.root());
  std::string root;
  {
    // The inner block ends the progress line before the answer is printed; a throw from the copy
    // ends it too, before main() writes the error.
    ProgressLine progress("copy-library", totals);
    root = library
               .copyLibrary(destination, [&](std::uint64_t bytes) { progress.fileDone(bytes); },
                            reportLeftovers("copy-library"))
               .root();
  }
  Json answer = Json::object();
  answer.set("root", root);
  context.answer(answer);
}

}  // namespace

void addRelocationCommands(std::map<std::string, Command>& commands) {
  commands["copy-library"] = {copyLibrary, "copy-library DIR", "Makes a verified copy of the whole library at DIR.",
                              "The copy is compared with the original before it is moved to DIR; the\n"
                              "selected library does not change (use select-root DIR). Answer: {\"root\":DIR}."};
}

}  // namespace stowpad::ctl
