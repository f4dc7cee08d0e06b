// check [--repair]: what interrupted operations left in the library, and clearing it.
#include <iostream>

#include <fmt/format.h>

#include "ctl_context.hpp"
#include "stowpad/platform/freedesktop_trash.hpp"
#include "stowpad/store/library_check.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace stowpad::ctl {

namespace {

// Names on disk need not be UTF-8; the answer must be. Bytes that are not part of a
// valid UTF-8 sequence become U+FFFD.
std::string displayText(std::string_view bytes) {
  std::string out;
  // Only a first guess at the size: a byte that gets replaced grows from one byte to three.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    // Lead bytes that match no branch leave length at 0 and are replaced below: 0x80 to 0xBF are
    // continuation bytes, 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards would
    // exceed U+10FFFF.
    if (lead < 0x80) length = 1;
    else if (lead >= 0xC2 && lead <= 0xDF) length = 2, lowest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, lowest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, lowest = 0x10000;
    // A sequence cut off by the end of the name is invalid; this test also keeps the loop below
    // from reading past the end.
    bool valid = length > 0 && i + length <= bytes.size();
    // The shifted mask keeps the payload bits of the lead byte: five for length 2, four for 3,
    // three for 4. For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
    std::uint32_t codePoint = length == 1 ? lead : (lead & (0x7F >> length));
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      valid = (next & 0xC0) == 0x80;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Well-formed bit patterns can still be invalid: E0 80 80 decodes to 0, below the 0x800 that
    // needs three bytes, ED A0 80 to the surrogate 0xD800, and F4 90 80 80 to 0x110000.
    valid = valid && codePoint >= lowest && codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
    if (valid) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      // Only the lead byte is skipped, so that a valid character inside a broken sequence
      // survives: E2 82 41 becomes two U+FFFD and then "A".
      ++i;
    }
  }
  return out;
}

// Serves the report's lists as well as the repair's removed items. "sameAs" is left out, not null,
// for an item that has none.
Json itemsJson(const std::vector<LibraryCheck::Report::Item>& items) {
  Json list = Json::array();
  for (const auto& item : items) {
    Json entry = Json::object();
    entry.set("path", displayText(item.path));
    entry.set("bytes", static_cast<unsigned long long>(item.bytes));
    if (item.sameAs) entry.set("sameAs", displayText(*item.sameAs));
    list.push(std::move(entry));
  }
  return list;
}

// Used both for records whose file is missing and for those a repair restored. The id still tells
// two records apart when displayText has made their paths look alike.
Json missingJson(const std::vector<LibraryCheck::Report::MissingFile>& missing) {
  Json list = Json::array();
  for (const auto& record : missing) {
    Json entry = Json::object();
    entry.set("id", record.id.string());
    entry.set("path", displayText(record.path));
    list.push(std::move(entry));
  }
  return list;
}

Json reportJson(const LibraryCheck::Report& report) {
  using Report = LibraryCheck::Report;
  Json answer = Json::object();
  answer.set("clean", report.clean());
  answer.set("missingFiles", missingJson(report.missingFiles));
  answer.set("unreferenced", itemsJson(report.unreferenced));
  answer.set("duplicates", itemsJson(report.duplicates));
  answer.set("temporaries", itemsJson(report.temporaries));
  answer.set("emptyFolders", itemsJson(report.emptyFolders));
  // Totals cover three of the five lists; empty folders show sizes only per item, and missing
  // records carry none.
  Json bytes = Json::object();
  bytes.set("unreferenced", static_cast<unsigned long long>(Report::bytes(report.unreferenced)));
  bytes.set("duplicates", static_cast<unsigned long long>(Report::bytes(report.duplicates)));
  bytes.set("temporaries", static_cast<unsigned long long>(Report::bytes(report.temporaries)));
  answer.set("bytes", std::move(bytes));
  return answer;
}

// Holds what succeeded plus a full report of the state afterwards. Failures are not part of this
// answer; check() throws them separately.
Json repairJson(const LibraryCheck::Repair& repair) {
  Json trashed = Json::array();
  std::uint64_t trashedBytes = 0;
  for (const auto& item : repair.trashed) {
    Json entry = Json::object();
    entry.set("path", displayText(item.path));
    entry.set("location", displayText(item.location));
    entry.set("bytes", static_cast<unsigned long long>(item.bytes));
    trashed.push(std::move(entry));
    // Summed while the entries are built; the removed items below get their total from
    // Report::bytes.
    trashedBytes += item.bytes;
  }
  Json answer = Json::object();
  answer.set("restored", missingJson(repair.restored));
  answer.set("removed", itemsJson(repair.removed));
  answer.set("trashed", std::move(trashed));
  Json bytes = Json::object();
  bytes.set("removed", static_cast<unsigned long long>(LibraryCheck::Report::bytes(repair.removed)));
  bytes.set("trashed", static_cast<unsigned long long>(trashedBytes));
  answer.set("bytes", std::move(bytes));
  answer.set("after", reportJson(repair.after));
  return answer;
}

// Names cut for the trash end between grapheme clusters (UTF-8 sequences, should the
// name not be UTF-8).
std::string cutBetweenCharacters(std::string_view name, std::size_t maxBytes) {
  // A std::exception from the cut ends here, so a name that cannot be cut this way yields an empty
  // string instead of an exception passing through the trash code that calls this function.
  try {
    return text::prefixFittingBytes(name, maxBytes);
  } catch (const std::exception&) {
    return {};  // the trash then cuts between UTF-8 sequences
  }
}

// What a repair could not do, one item a line.
Error incompleteRepair(const std::vector<LibraryCheck::Repair::Failure>& failures) {
  std::string message = fmt::format("The repair could not do everything ({} of its steps failed; run it again once "
                                    "the cause is mended):",
                                    failures.size());
  for (const auto& failure : failures) {
    // A failure without a path prints its description alone, so that no line starts with a stray
    // colon.
    message += failure.path.empty() ? fmt::format("\n  {}", failure.description)
                                    : fmt::format("\n  {}: {}", displayText(failure.path), failure.description);
  }
  return Error::application(ApplicationErrorCode::repairIncomplete, std::move(message));
}

// Without --repair it only reports; with it, the answer is printed first and problems are
// signalled afterwards, by status 1 or by an exception.
void check(Context& context, const std::vector<std::string>& words) {
  bool repair = false;
  // All words are checked before the library is opened, so a mistyped option neither creates nor
  // locks anything. Repeating --repair has no further effect.
  for (const std::string& word : words) {
    if (word != "--repair") throw UsageError{"check takes only --repair, not " + word};
    repair = true;
  }
  // A damaged library is what this command is for: one whose stored file was replaced
  // by a link opens too (that record then misses its file; the link is never followed).
  Library& library = context.library(Library::Opening::createForCheck);
  if (!repair) {
    const LibraryCheck::Report report = LibraryCheck::check(library);
    context.answer(reportJson(report));
    if (!report.clean()) {
      std::cerr << "stowpadctl: check: the library is not clean; `stowpadctl check --repair` clears it\n";
      // Finding leftovers is a result, not an error: the JSON answer is already complete, so the
      // status is set instead of throwing.
      context.status = 1;
    }
    return;
  }
  const fs::FreedesktopTrash systemTrash(cutBetweenCharacters);
  // The two callbacks are how the repair is given the desktop trash: one moves an item there, the
  // other asks what was trashed from a root, using the library's folder prefix. Both refer to
  // systemTrash, which therefore has to outlive this call.
  const LibraryCheck::Repair done = LibraryCheck::repair(
      library, [&](const std::string& item) { return systemTrash.moveToTrash(item); },
      [&](const std::string& root) { return systemTrash.trashedFrom(root, library_layout::kSystemTrashFolderPrefix); });
  context.answer(repairJson(done));
  // Set before the throw below, so that a partial repair counts as a change too; it is also set
  // when there was nothing to clear.
  context.changed = true;
  // Failures come first: with any failed step the exception leaves here and the "still not clean"
  // message is not printed. The answer above has already been given by then.
  if (!done.failures.empty()) throw incompleteRepair(done.failures);
  if (!done.after.clean()) {
    // What a repair leaves is what it may not touch: records whose file is gone.
    std::cerr << "stowpadctl: check: repaired, but the library is still not clean (see \"after\")\n";
    context.status = 1;
  }
}

}  // namespace

void addCheckCommands(std::map<std::string, Command>& commands) {
  commands["check"] = {check, "check [--repair]",
                       "Finds what interrupted operations left in the library; --repair clears it.",
                       "Reports, as JSON with the bytes of each category: records whose stored file is\n"
                       "missing, stored items no record references, copies of referenced files, and\n"
                       "leftover staging folders and temporary files.\n"
                       "--repair removes only temporaries and exact copies of referenced files and moves\n"
                       "every other unreferenced item into the desktop trash; it never deletes content.\n"
                       "Exit status 0 when the library is clean (after --repair: clean afterwards),\n"
                       "1 when it is not, or when a step of the repair failed (named on standard error)."};
}

}  // namespace stowpad::ctl
