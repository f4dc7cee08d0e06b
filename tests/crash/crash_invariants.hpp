// What must hold after a stowpadctl operation was killed at any moment (or ran to
// its end): the library opens; what it left are temporaries the operation names and
// (for operations that stage files before saving) records whose files wait in those
// staging folders; a repair clears everything and every record's file is then in
// place; no content of the library before is lost (by SHA-256), except what a
// deletion removes on purpose; no record is lost except those the operation removes.
// Used by one thread.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "crash_fixture.hpp"

namespace stowpad::crash {

// The state of a fixture before an operation, to compare a trial with.
struct Before {
  std::set<std::string> digests;         // of every regular file in the library
  std::set<std::string> removedDigests;  // of the stored files the operation deletes
  std::set<Uuid> ids;
};

Before examine(const Fixture& fixture, const Operation& operation);

// Checks the trial folder (a copy of the fixture the operation ran on), repairing the
// library on the way as `stowpadctl check --repair` would; returns the broken
// invariants, empty when all hold.
std::vector<std::string> verify(const std::string& trialFolder, const Operation& operation, const Before& before);

}  // namespace stowpad::crash
