// The collator every case-insensitive text search of a locale compares with:
// secondary strength (letter case ignored, accents count) and canonical
// normalisation on, so that equivalent forms match.
#pragma once

#include <unicode/tblcoll.h>

#include <memory>
#include <string>

namespace stowpad::text {

// Throws the application error "Text comparison is unavailable." when ICU has no
// collator for `localeId` ("root" is the root locale).
std::unique_ptr<icu::RuleBasedCollator> makeSearchCollator(const std::string& localeId);

}  // namespace stowpad::text
