/*
 * Builds a locale's ICU collator, narrows it to the rule-based type and sets it up for searching,
 * turning a failure at either stage into the same application error.
 */
#include "core/text/search_collator.hpp"

#include "stowpad/platform/error.hpp"

namespace stowpad::text {

std::unique_ptr<icu::RuleBasedCollator> makeSearchCollator(const std::string& localeId) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = localeId == "root" ? icu::Locale::getRoot() : icu::Locale(localeId.c_str());
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  // A null collator casts to null, so the check below covers a failed creation too.
  auto* ruleBased = dynamic_cast<icu::RuleBasedCollator*>(collator.get());
  if (U_FAILURE(status) || ruleBased == nullptr) {
    throw Error::application(ApplicationErrorCode::facilityUnavailable, "Text comparison is unavailable.");
  }
  // Released only after the check, so a throw above still frees the collator; `result` then
  // becomes its sole owner.
  collator.release();
  std::unique_ptr<icu::RuleBasedCollator> result(ruleBased);
  result->setStrength(icu::Collator::SECONDARY);
  result->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  if (U_FAILURE(status)) {
    throw Error::application(ApplicationErrorCode::facilityUnavailable, "Text comparison is unavailable.");
  }
  return result;
}

}  // namespace stowpad::text
