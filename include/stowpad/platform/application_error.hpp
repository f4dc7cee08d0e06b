// The codes of the "Stowpad" error domain (ErrorDomain::application): every one the
// system throws, in one list. A code names a kind of failure callers may tell apart;
// the error's description says what failed. Codes are never reused.
#pragma once

#include <cstdint>

namespace stowpad {

enum class ApplicationErrorCode : std::int64_t {
  // Library copies (Library::copyLibrary) and exports: the destination is the library
  // folder or lies inside it; something exists at the destination; the copy differs.
  destinationInsideLibrary = 1,
  destinationExists = 2,
  copyIncomplete = 3,
  // A trash whose rollback could not move every file back (the folder stays).
  trashIncomplete = 20,
  // A repair that could not do everything it set out to.
  repairIncomplete = 21,
  // LibraryLock: another writer held the lock for the whole wait; the folder's file
  // system keeps no locks.
  libraryBusy = 30,
  lockUnsupported = 31,
  // A folder to add that holds the library or lies inside it.
  sourceOverlapsLibrary = 32,
  // A facility of the system the work needs failed or is missing (text segmentation
  // or comparison, SHA-256, the random source).
  facilityUnavailable = 40,
  // A time zone that the system's time zone data does not know.
  unknownTimeZone = 41,
  // A text to find too long to be searched for.
  textTooLong = 42,
  // A setting from the environment that cannot be understood.
  invalidSetting = 43,
  // A failure that came as something other than a stowpad::Error.
  unexpected = 44,
  // Standard input could not be read (a text a command was told to read from it).
  inputUnreadable = 45,
  // The widget host: the widget failed to do what a command asked of it (or its
  // configuration file could not be read); a plug-in that cannot be loaded or is
  // refused; no display to show the widget on.
  widgetHostFailed = 50,
  pluginRefused = 51,
  displayUnavailable = 52,
  // Queries: an unknown tool or request; no material with the id asked for.
  badRequest = 400,
  notFound = 404,
};

}  // namespace stowpad
