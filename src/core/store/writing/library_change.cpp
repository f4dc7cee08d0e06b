#include "core/store/writing/library_change.hpp"

#include <utility>

namespace stowpad {

LibraryChange::~LibraryChange() {
  if (!steps_.empty() || !moves_.empty()) undo();
  // Explicitly after the moves back: what was staged left the folder first.
  staging_.reset();
}

Capture& LibraryChange::record(std::size_t index) {
  if (remembered_.insert(index).second) {
    try {
      steps_.push_back(Step{Step::Kind::record, index, records_.at(index), std::nullopt, {}});
    } catch (...) {
      remembered_.erase(index);
      throw;
    }
  }
  return records_[index];
}

std::optional<std::string>& LibraryChange::storagePath(std::size_t index) {
  std::optional<std::string>& path = records_.at(index).storagePath;
  if (!remembered_.contains(index)) steps_.push_back(Step{Step::Kind::storagePath, index, std::nullopt, path, {}});
  return path;
}

void LibraryChange::append(Capture capture) {
  steps_.reserve(steps_.size() + 1);
  records_.push_back(std::move(capture));
  steps_.push_back(Step{Step::Kind::appended, records_.size() - 1, std::nullopt, std::nullopt, {}});
}

void LibraryChange::replaceAll(std::vector<Capture> records) {
  steps_.reserve(steps_.size() + 1);
  steps_.push_back(Step{Step::Kind::replaced, 0, std::nullopt, std::nullopt, std::move(records_)});
  records_ = std::move(records);
  remembered_.clear();
}

fs::StagingFolder& LibraryChange::staging(const std::string& parent, std::string_view prefix) {
  if (!staging_) staging_.emplace(parent, prefix);
  return *staging_;
}

void LibraryChange::commit() noexcept {
  moves_.commit();
  forget();
}

std::vector<Error> LibraryChange::undo(fs::StagedMoves::OnFailure onFailure) noexcept {
  std::vector<Error> failures = moves_.undo(onFailure);
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    switch (step->kind) {
      case Step::Kind::record: records_[step->index] = std::move(*step->record); break;
      case Step::Kind::storagePath: records_[step->index].storagePath = std::move(step->storagePath); break;
      case Step::Kind::appended: records_.pop_back(); break;
      case Step::Kind::replaced: records_ = std::move(step->records); break;
    }
  }
  forget();
  return failures;
}

void LibraryChange::forget() noexcept {
  steps_.clear();
  remembered_.clear();
}

}  // namespace stowpad
