// IncomingMaterial: one thing handed to the box by a drop or through the
// clipboard, before it is a material: a local file or folder, a text (which
// the library classifies as text or link), or a picture's encoded bytes.
// The parsers turn the data of the common transfer types into these items.
// Plain values and pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stowpad::box {

struct IncomingMaterial {
  enum class Kind { file, text, picture };
  Kind kind = Kind::text;
  // file: the absolute local path of the file or folder.
  std::string path;
  // text: the text as given; picture: the encoded image.
  std::string data;
  // picture: the stored file's extension ("png") and the record's name.
  std::string extension;
  std::string name;

  static IncomingMaterial file(std::string path) { return {Kind::file, std::move(path), {}, {}, {}}; }
  static IncomingMaterial text(std::string text) { return {Kind::text, {}, std::move(text), {}, {}}; }
  static IncomingMaterial picture(std::string bytes, std::string extension, std::string name) {
    return {Kind::picture, {}, std::move(bytes), std::move(extension), std::move(name)};
  }
  friend bool operator==(const IncomingMaterial&, const IncomingMaterial&) = default;
};

// The items of a text/uri-list (one URI a line, CR LF or LF, "#" lines are
// comments, blank lines skipped). A file: URI naming this machine (no host,
// "localhost" or `hostName`) becomes a file item with its percent-escapes
// decoded; every other URI (and a file: URI of another host, or one whose path
// is not absolute or decodes to a NUL) becomes a text item of the URI itself.
std::vector<IncomingMaterial> parseUriList(std::string_view list, std::string_view hostName);

// The items of the file managers' copied-files data: an optional first line
// "copy" or "cut", then a uri-list.
std::vector<IncomingMaterial> parseCopiedFiles(std::string_view data, std::string_view hostName);

// The file extension a picture of a MIME type is stored with ("image/png" →
// "png", "image/jpeg" → "jpg"); nothing for a type that is not a picture the
// box stores.
std::optional<std::string> pictureExtension(std::string_view mimeType);

// The kind word a file added by hand is recorded with, from its extension:
// "image", "audio", "video", else "file" (folders too).
std::string kindForFile(std::string_view path);

}  // namespace stowpad::box
