/*
 * Turns the command-line words from index `first` onwards into a ShowOptions, starting from its
 * defaults. The words are read left to right, so a repeated option overrides the earlier one, and
 * the first bad word ends parsing with a UsageError.
 */
#include "show_options.hpp"

#include "host_commands.hpp"
#include "instance_files.hpp"

namespace stowpad::host {

ShowOptions parseShowOptions(const std::vector<std::string>& words, std::size_t first) {
  ShowOptions options;
  for (std::size_t at = first; at < words.size(); ++at) {
    const std::string& option = words[at];
    auto value = [&]() -> const std::string& {
      if (at + 1 >= words.size()) throw UsageError{"option " + option + " needs a value"};
      // Moves the loop's own index onto the value, so the loop's increment then skips it. With
      // "show --family large" and first = 1, `at` goes from 1 to 2 here and then to 3. `option`
      // still refers to the flag.
      return words[++at];
    };
    if (option == "--family") {
      const auto family = parseFamily(value());
      // After value(), words[at] is the value, not the flag.
      if (!family) throw UsageError{"unknown family " + words[at]};
      options.family = *family;
    } else if (option == "--config") {
      options.configurationFile = value();
      if (options.configurationFile->empty()) throw UsageError{"--config needs a file"};
    } else if (option == "--instance") {
      options.instance = value();
      if (!isValidInstanceName(options.instance)) {
        throw UsageError{"an instance name is 1 to 64 letters, digits, '-', '_' or '.', not starting with '.'"};
      }
    } else if (option == "--rendering-mode") {
      const std::string& mode = value();
      if (mode == "full") options.renderingMode = STOWPAD_WIDGET_RENDERING_FULL_COLOR;
      else if (mode == "accented") options.renderingMode = STOWPAD_WIDGET_RENDERING_ACCENTED;
      else if (mode == "vibrant") options.renderingMode = STOWPAD_WIDGET_RENDERING_VIBRANT;
      else throw UsageError{"unknown rendering mode " + mode};
    } else if (option == "--reduce-motion") {
      options.reduceMotion = true;
    } else if (option == "--trace") {
      options.trace = true;
    } else if (option == "--autostart") {
      options.autostart = true;
    } else {
      throw UsageError{"unknown option " + option};
    }
  }
  return options;
}

}  // namespace stowpad::host
