/*
 * Turns a plug-in's registration into JSON, its timeline into PNG files with a timeline.json
 * beside them, and its URL into an xdg-open process. render() picks the size with familySize(),
 * asks the plug-in for a timeline and then for one picture and one view description per entry.
 * open() passes through widgetUrl(), which applies isValidScheme(), and then startUrlOpener().
 * Strings the plug-in hands out are copied where they are needed longer and go back through the
 * same registration's free_string. Failures leave as stowpad::Error.
 */
#include "host_commands.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/platform/json_writer.hpp"
#include "stowpad/platform/timestamp.hpp"

extern char** environ;

namespace stowpad::host {
namespace {

// Owns one string from the plug-in for the length of a scope; a null text is allowed and nothing
// is freed then. Don't copy it: both copies would release the same pointer.
struct PluginString {
  const StowpadWidgetRegistration* registration;
  char* text;
  ~PluginString() {
    if (text != nullptr) registration->free_string(text);
  }
};

// JSON has no NaN or infinity, so a date that is not finite is written as null, while 0 stays a
// number.
void writeDate(JsonWriter& out, double seconds) {
  if (std::isfinite(seconds)) {
    out.number(seconds);
  } else {
    out.null();
  }
}

// Tests the same condition as writeDate(), so that a date and its ISO text are either both present
// or both null.
void writeIso(JsonWriter& out, double seconds) {
  if (std::isfinite(seconds)) {
    out.string(Timestamp{seconds}.iso8601());
  } else {
    out.null();
  }
}

void logToStandardError(int, const char* line, void*) { std::fprintf(stderr, "widget: %s\n", line); }

}  // namespace

FamilySize familySize(StowpadWidgetFamily family) noexcept {
  switch (family) {
    case STOWPAD_WIDGET_FAMILY_SMALL: return {170, 170};
    case STOWPAD_WIDGET_FAMILY_MEDIUM: return {364, 170};
    case STOWPAD_WIDGET_FAMILY_LARGE: return {364, 382};
  }
  // A value outside the three named families gets the medium size, matching the "medium" that
  // familyText() falls back to. Change both together.
  return {364, 170};
}

const char* familyText(StowpadWidgetFamily family) noexcept {
  switch (family) {
    case STOWPAD_WIDGET_FAMILY_SMALL: return "small";
    case STOWPAD_WIDGET_FAMILY_MEDIUM: return "medium";
    case STOWPAD_WIDGET_FAMILY_LARGE: return "large";
  }
  return "medium";
}

// The match is exact: "Small" or an empty text gives nullopt, which leaves the choice of a default
// to the caller.
std::optional<StowpadWidgetFamily> parseFamily(const std::string& text) noexcept {
  if (text == "small") return STOWPAD_WIDGET_FAMILY_SMALL;
  if (text == "medium") return STOWPAD_WIDGET_FAMILY_MEDIUM;
  if (text == "large") return STOWPAD_WIDGET_FAMILY_LARGE;
  return std::nullopt;
}

InstanceConfiguration parseConfiguration(std::string_view text) {
  InstanceConfiguration configuration;
  Json value;
  try {
    value = parseJson(text);
  } catch (const Error&) {
    return configuration;  // not JSON: every value falls back to its default
  }
  // Returns a copy of the text, so the result does not depend on the parsed value. Members are
  // looked up one by one: {"scope": "x", "type": 5} sets scope and leaves type unset.
  auto text_ = [&](const char* key) -> std::optional<std::string> {
    const Json* member = value.find(key);
    if (member == nullptr || member->stringValue() == nullptr) return std::nullopt;
    return *member->stringValue();
  };
  configuration.scope = text_("scope");
  configuration.source = text_("source");
  configuration.type = text_("type");
  // An absent flag stays unset, which is not the same as false: render() passes -1 for unset and 0
  // for false.
  if (const Json* flag = value.find("favoritesOnly")) configuration.favoritesOnly = flag->boolValue();
  return configuration;
}

InstanceConfiguration readConfiguration(const std::string& path) {
  try {
    const fs::FileBuffer buffer = fs::readFile(path, 1 << 20);
    return parseConfiguration(buffer.view());
  } catch (const Error& error) {
    // parseConfiguration() handles bad JSON itself, so what arrives here is a failure to read; the
    // path is added because the caller's message would otherwise not name the file.
    throw Error::application(ApplicationErrorCode::widgetHostFailed, "cannot read configuration " + path + ": " + error.description());
  }
}

void describe(const StowpadWidgetRegistration& r, std::ostream& out) {
  JsonWriter w;
  w.beginObject();
  w.plainKey("kind");
  w.string(r.kind);
  w.plainKey("displayName");
  w.string(r.display_name);
  w.plainKey("description");
  w.string(r.description);
  w.plainKey("supportedFamilies");
  w.beginArray();
  // The families keep the plug-in's order in this array; the familySizes object below repeats them
  // as keys, each with [width, height].
  for (size_t i = 0; i < r.family_count; ++i) w.string(familyText(r.families[i]));
  w.endArray();
  w.plainKey("familySizes");
  w.beginObject();
  for (size_t i = 0; i < r.family_count; ++i) {
    w.key(familyText(r.families[i]));
    const FamilySize size = familySize(r.families[i]);
    w.beginArray();
    w.number(size.width);
    w.number(size.height);
    w.endArray();
  }
  w.endObject();
  w.plainKey("contentMarginsDisabled");
  w.boolean(r.content_margins_disabled != 0);
  w.plainKey("configuration");
  w.beginObject();
  w.plainKey("title");
  w.string(r.configuration.title);
  w.plainKey("parameters");
  w.beginArray();
  for (size_t i = 0; i < r.configuration.parameter_count; ++i) {
    const StowpadWidgetParameter& p = r.configuration.parameters[i];
    w.beginObject();
    w.plainKey("name");
    w.string(p.name);
    w.plainKey("title");
    w.string(p.title);
    w.plainKey("type");
    w.string(p.type_name);
    // An absent type title or an empty case list leaves its key out instead of writing null.
    if (p.type_title != nullptr) {
      w.plainKey("typeTitle");
      w.string(p.type_title);
    }
    if (p.case_count > 0) {
      w.plainKey("cases");
      w.beginArray();
      for (size_t c = 0; c < p.case_count; ++c) {
        w.beginObject();
        w.plainKey("rawValue");
        w.string(p.cases[c].raw_value);
        w.plainKey("title");
        w.string(p.cases[c].title);
        w.endObject();
      }
      w.endArray();
    }
    w.plainKey("default");
    // The default comes as text. For the type "flag" it becomes a JSON boolean, true for exactly
    // "true" and false for texts such as "1" or "True"; other types keep the string.
    if (std::strcmp(p.type_name, "flag") == 0) {
      w.boolean(std::strcmp(p.default_value, "true") == 0);
    } else {
      w.string(p.default_value);
    }
    w.endObject();
  }
  w.endArray();
  w.endObject();
  w.plainKey("provider");
  w.beginArray();
  for (const char* name : {"placeholder", "snapshot", "timeline"}) w.string(name);
  w.endArray();
  w.plainKey("interfaceVersion");
  w.integer(r.abi_version);
  w.endObject();
  out << w.text() << '\n';
}

std::size_t render(const StowpadWidgetRegistration& r, const RenderRequest& request, std::ostream& out) {
  fs::createDirectories(request.outputDirectory);
  // The sink is set before the timeline is requested, so that messages logged while it is being
  // built are printed too.
  if (request.logToStandardError) r.set_log_sink(logToStandardError, 1, nullptr);

  const FamilySize size = familySize(request.family);
  // NaN tells the plug-in that the request fixes no time.
  const StowpadWidgetContext context{request.family, size.width, size.height,
                                     request.now ? *request.now : std::nan("")};
  // The pointers borrow the request's strings, which outlive the plug-in calls below. A null text
  // means unset, and the flag is -1 for unset, 0 for false and 1 for true.
  const StowpadWidgetConfiguration configuration{
      request.configuration.scope ? request.configuration.scope->c_str() : nullptr,
      request.configuration.source ? request.configuration.source->c_str() : nullptr,
      request.configuration.type ? request.configuration.type->c_str() : nullptr,
      request.configuration.favoritesOnly ? (*request.configuration.favoritesOnly ? 1 : 0) : -1};
  const StowpadWidgetViewOptions options{request.renderingMode, request.reduceMotion ? 1 : 0, 2};

  char* failure = nullptr;
  // The holder releases the timeline on the normal return and when one of the later steps throws.
  std::unique_ptr<StowpadWidgetTimeline, void (*)(StowpadWidgetTimeline*)> timeline(
      r.timeline_reporting(&configuration, &context, &failure), r.release_timeline);
  if (!timeline) {
    throw Error::application(ApplicationErrorCode::widgetHostFailed,
                             "the widget returned no timeline" + failureReason(r, failure));
  }

  JsonWriter w;
  w.beginObject();
  w.plainKey("kind");
  w.string(r.kind);
  w.plainKey("family");
  w.string(familyText(request.family));
  w.plainKey("size");
  w.beginArray();
  w.number(size.width);
  w.number(size.height);
  w.endArray();
  w.plainKey("scale");
  // Must equal the scale at the end of the view options above, since it tells readers how the
  // pictures were made.
  w.integer(2);
  w.plainKey("reloadDate");
  writeDate(w, r.reload_date(timeline.get()));
  w.plainKey("reloadDateISO");
  writeIso(w, r.reload_date(timeline.get()));
  w.plainKey("entries");
  w.beginArray();
  const size_t count = r.entry_count(timeline.get());
  for (size_t i = 0; i < count; ++i) {
    // Numbering starts at 0, so three entries give entry-0.png to entry-2.png.
    const std::string name = "entry-" + std::to_string(i) + ".png";
    char* error = nullptr;
    if (r.render_png(timeline.get(), i, &context, &options, (request.outputDirectory + "/" + name).c_str(), &error) !=
        0) {
      // The message is copied first, because the plug-in's string is gone after free_string.
      const std::string message = error ? error : "unknown failure";
      if (error) r.free_string(error);
      throw Error::application(ApplicationErrorCode::widgetHostFailed, "cannot render entry " + std::to_string(i) + ": " + message);
    }
    PluginString view{&r, r.view_json(timeline.get(), i, &context, &options)};
    w.beginObject();
    w.plainKey("date");
    writeDate(w, r.entry_date(timeline.get(), i));
    w.plainKey("dateISO");
    writeIso(w, r.entry_date(timeline.get(), i));
    w.plainKey("png");
    w.string(name);
    w.plainKey("view");
    // The plug-in's text goes in unquoted and must itself be one JSON value.
    if (view.text) w.raw(view.text);
    else w.null();
    w.endObject();
    out << request.outputDirectory << "/" << name << '\n';
  }
  w.endArray();
  w.plainKey("arrival");
  // An arrival leads from one entry to the next, so a timeline with fewer than two entries gets
  // null.
  if (count >= 2) {
    char* summary = nullptr;
    char* error = nullptr;
    const int frames =
        r.render_arrival(timeline.get(), &context, &options, request.outputDirectory.c_str(), &summary, &error);
    // Takes over the summary before the result is tested, so that it is also freed when the error
    // below is thrown.
    PluginString held{&r, summary};
    if (frames < 0) {
      const std::string message = error ? error : "unknown failure";
      if (error) r.free_string(error);
      throw Error::application(ApplicationErrorCode::widgetHostFailed, "cannot render the arrival: " + message);
    }
    if (frames > 0 && held.text) {
      w.raw(held.text);
      out << request.outputDirectory << "/arrival-*.png (" << frames << " frames)\n";
    } else {
      w.null();
    }
  } else {
    w.null();
  }
  w.endObject();
  // Written last, after the pictures it names. If an earlier step throws, a timeline.json from a
  // previous run stays as it was.
  fs::writeFileAtomically(request.outputDirectory + "/timeline.json", w.text() + "\n");
  out << request.outputDirectory << "/timeline.json\n";
  return count;
}

std::string failureReason(const StowpadWidgetRegistration& registration, char* error) {
  if (error == nullptr) return {};
  // Takes ownership, so the caller must not touch `error` afterwards. The returned text is built
  // before `owned` frees the string: "no memory" becomes ": no memory".
  const PluginString owned{&registration, error};
  return std::string(": ") + error;
}

// Accepts a letter followed by letters, digits, "+", "-" or "." up to the first colon; what comes
// after the colon is not looked at. "a+b:x" passes, while "1a:x", ":x" and "abc" fail. As the
// first character is a letter, an accepted URL cannot start with "-" and be read as an option.
bool isValidScheme(const std::string& url) noexcept {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    // Starting again at index 0 puts the first byte through this ASCII test as well; isalpha and
    // isalnum alone may accept higher bytes in some locales.
    if (c >= 0x80 || !(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return false;
  }
  return true;
}

std::string widgetUrl(const StowpadWidgetRegistration& r) {
  PluginString url{&r, r.widget_url()};
  // The null test has to come first, because building a std::string from a null pointer is
  // undefined.
  if (url.text == nullptr || !isValidScheme(url.text)) throw Error::application(ApplicationErrorCode::widgetHostFailed, "the widget has no valid URL to open");
  return url.text;
}

pid_t startUrlOpener(const std::string& url) {
  std::string program = "xdg-open";
  std::string argument = url;
  // argv wants writable characters, hence the local strings. They are needed only until the spawn
  // call returns.
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  const int failed = ::posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ);
  // posix_spawnp returns the error number instead of setting errno, so that result is what gets
  // reported.
  if (failed != 0) throw Error::posixWhile(failed, "cannot start xdg-open");
  return child;
}

int open(const StowpadWidgetRegistration& r, std::ostream& out) {
  const std::string target = widgetUrl(r);
  out << target << '\n';
  // Flushed before the child starts, so the URL comes out ahead of what xdg-open may print.
  out.flush();
  const pid_t child = startUrlOpener(target);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    // A signal can interrupt the wait while the child still runs; EINTR therefore waits again.
    if (errno != EINTR) throw Error::posixWhile(errno, "cannot wait for xdg-open");
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by a signal has no exit status, so it counts as 1.
  return 1;
}

}  // namespace stowpad::host
