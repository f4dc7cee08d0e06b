/*
 * Edits a caller's record vector in place and logs for each edit just enough to reverse it. The
 * memory a log step needs is secured before the records change, so an edit that throws leaves
 * records and log in agreement. undo walks the log from its newest step, because the positions in
 * a step hold only for the order the records had then.
 */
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
      Step step(Step::Kind::record, index);
      step.record = records_.at(index);
      steps_.push_back(std::move(step));
    } catch (...) {
      // Without this a later call would find the index remembered and hand out the record with no
      // step to restore it.
      remembered_.erase(index);
      throw;
    }
  }
  return records_[index];
}

std::optional<std::string>& LibraryChange::storagePath(std::size_t index) {
  std::optional<std::string>& path = records_.at(index).storagePath;
  // The index is not added to remembered_, so repeated calls log a step each, and undoing newest
  // first ends on the oldest path.
  if (!remembered_.contains(index)) {
    Step step(Step::Kind::storagePath, index);
    step.storagePath = path;
    steps_.push_back(std::move(step));
  }
  return path;
}

void LibraryChange::append(Capture capture) {
  // Reserved first: once the record is in, logging it cannot fail for want of memory.
  steps_.reserve(steps_.size() + 1);
  records_.push_back(std::move(capture));
  steps_.emplace_back(Step::Kind::appended, records_.size() - 1);
}

void LibraryChange::replaceAll(std::vector<Capture> records) {
  steps_.reserve(steps_.size() + 1);
  steps_.emplace_back(Step::Kind::replaced, 0);
  steps_.back().records = std::move(records_);
  records_ = std::move(records);
  // Positions now belong to other records, which must be remembered afresh.
  remembered_.clear();
}

void LibraryChange::remove(const std::vector<std::size_t>& ascending) {
  Step step(Step::Kind::removed, 0);
  step.positions = ascending;
  step.records.reserve(ascending.size());
  steps_.reserve(steps_.size() + 1);
  // Nothing changes before here: what follows only moves records.
  std::size_t next = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (next < ascending.size() && ascending[next] == i) {
      step.records.push_back(std::move(records_[i]));
      ++next;
    } else {
      if (kept != i) records_[kept] = std::move(records_[i]);
      ++kept;
    }
  }
  records_.resize(kept);
  steps_.push_back(std::move(step));
  remembered_.clear();
}

void LibraryChange::putBack(Step& step) noexcept {
  // Back to front: each record goes back to its place, the others move down.
  std::size_t total = records_.size() + step.records.size();
  // The removal shrank this vector but kept its capacity, so growing it back allocates nothing.
  records_.resize(total);
  std::size_t from = total - step.records.size();  // one past the last record that stayed
  // With A C E left and B, D removed from 1 and 3: E moves to 4, D returns to 3, C moves to 2, B
  // returns to 1, and A is never touched.
  for (std::size_t k = step.positions.size(); k-- > 0;) {
    const std::size_t position = step.positions[k];
    while (total - 1 > position) records_[--total] = std::move(records_[--from]);
    records_[--total] = std::move(step.records[k]);
  }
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
      case Step::Kind::removed: putBack(*step); break;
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
