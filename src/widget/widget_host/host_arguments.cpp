/*
 * Reads the host's words in two stages. The first takes the optional plug-in and the command, then
 * passes the remaining words to the show parser or to the option loop here. Values that belong to
 * the instance's configuration are collected as overrides, apart from the request. The second
 * stage, for render, checks the required options and lays those overrides over the configuration
 * file.
 */
#include "host_arguments.hpp"

#include "stowpad/platform/timestamp.hpp"
#include "stowpad/platform/usage_error.hpp"

namespace stowpad::host {

namespace {

StowpadWidgetRenderingMode renderingMode(const std::string& mode) {
  if (mode == "full") return STOWPAD_WIDGET_RENDERING_FULL_COLOR;
  if (mode == "accented") return STOWPAD_WIDGET_RENDERING_ACCENTED;
  if (mode == "vibrant") return STOWPAD_WIDGET_RENDERING_VIBRANT;
  throw UsageError{"unknown rendering mode " + mode};
}

// render's options from `at` on; no other command takes any.
void readRenderOptions(const std::vector<std::string>& words, std::size_t at, HostArguments& arguments) {
  RenderRequest& request = arguments.render;
  for (; at < words.size(); ++at) {
    const std::string& option = words[at];
    // Steps `at` onto the value, so after a call words[at] is the value while `option` still
    // refers to the option's own word. With "render --family tiny" the error therefore names
    // "tiny".
    auto value = [&]() -> const std::string& {
      if (at + 1 >= words.size()) throw UsageError{"option " + option + " needs a value"};
      return words[++at];
    };
    // Checked per word, so describe and open pass when nothing follows them and fail on the first
    // extra word.
    if (arguments.command != "render") throw UsageError{"unexpected argument " + option};
    if (option == "--family") {
      const auto family = parseFamily(value());
      if (!family) throw UsageError{"unknown family " + words[at]};
      request.family = *family;
      arguments.familyGiven = true;
    } else if (option == "--scope") {
      arguments.overrides.scope = value();
    } else if (option == "--source") {
      arguments.overrides.source = value();
    } else if (option == "--type") {
      arguments.overrides.type = value();
    } else if (option == "--favorites") {
      // The flag can only switch favorites on; leaving it out keeps what the configuration file
      // says.
      arguments.overrides.favoritesOnly = true;
    } else if (option == "--config") {
      arguments.configurationFile = value();
    } else if (option == "--rendering-mode") {
      request.renderingMode = renderingMode(value());
    } else if (option == "--reduce-motion") {
      request.reduceMotion = true;
    } else if (option == "--now") {
      const auto now = Timestamp::parseIso8601(value());
      if (!now) throw UsageError{"not an ISO 8601 date-time: " + words[at]};
      request.now = now->seconds;
    } else if (option == "--log-stderr") {
      request.logToStandardError = true;
    } else if (option == "--out") {
      request.outputDirectory = value();
    } else {
      throw UsageError{"unknown option " + option};
    }
  }
}

}  // namespace

HostArguments readHostArguments(const std::vector<std::string>& words) {
  HostArguments arguments;
  std::size_t at = 0;
  // Recognised only as the first word and with another after it. A lone "--plugin" is taken as the
  // command and rejected as unknown.
  if (at + 1 < words.size() && words[at] == "--plugin") {
    arguments.plugin = words[at + 1];
    at += 2;
  }
  if (at >= words.size()) throw UsageError{"no command"};
  arguments.command = words[at++];
  if (arguments.command == "show") {
    arguments.show = parseShowOptions(words, at);
    return arguments;
  }
  if (arguments.command != "describe" && arguments.command != "render" && arguments.command != "open") {
    throw UsageError{"unknown command " + arguments.command};
  }
  readRenderOptions(words, at, arguments);
  return arguments;
}

// Works on a copy, leaving the arguments as they were read. An empty value for --out counts as
// missing.
RenderRequest renderRequest(const HostArguments& arguments) {
  if (!arguments.familyGiven) throw UsageError{"render needs --family"};
  if (arguments.render.outputDirectory.empty()) throw UsageError{"render needs --out"};
  RenderRequest request = arguments.render;
  const InstanceConfiguration& overrides = arguments.overrides;
  if (arguments.configurationFile) request.configuration = readConfiguration(*arguments.configurationFile);
  // The file must be read before this point, since it replaces the whole configuration; then just
  // the fields given on the command line are overwritten. A file with scope and type plus a --type
  // option keeps its scope and takes the new type.
  if (overrides.scope) request.configuration.scope = overrides.scope;
  if (overrides.source) request.configuration.source = overrides.source;
  if (overrides.type) request.configuration.type = overrides.type;
  if (overrides.favoritesOnly) request.configuration.favoritesOnly = overrides.favoritesOnly;
  return request;
}

}  // namespace stowpad::host
