/*
 * Tests how clicks change a set of selected ids and the anchor from which a range extends. Each
 * toggle gets the list of visible ids in display order and a flag that says whether the click
 * extends. The order of that list decides what a range covers, and ids outside it cannot be added.
 */
#include "stowpad/model/capture_selection.hpp"

#include <gtest/gtest.h>

namespace stowpad {
namespace {

class CaptureSelectionTest : public ::testing::Test {
 protected:
  // Turns positions into ids, so that {0, 1} stands for A and B in the expectations.
  std::set<Uuid> set(std::initializer_list<int> indexes) {
    std::set<Uuid> result;
    for (const int i : indexes) result.insert(ids[i]);
    return result;
  }
  std::vector<Uuid> list(std::initializer_list<int> indexes) {
    std::vector<Uuid> result;
    for (const int i : indexes) result.push_back(ids[i]);
    return result;
  }

  Uuid ids[5] = {Uuid::random(), Uuid::random(), Uuid::random(), Uuid::random(), Uuid::random()};  // A B C D E
  // The initializer calls list(), which reads ids, so ids must stay declared before this member.
  std::vector<Uuid> visible = list({0, 1, 2, 3, 4});
  CaptureSelection selection;
};

TEST_F(CaptureSelectionTest, PlainClicksToggleAndMoveTheAnchor) {
  selection.toggle(ids[0], visible, false);
  selection.toggle(ids[1], visible, false);
  EXPECT_EQ(selection.ids(), set({0, 1}));
  EXPECT_EQ(selection.anchor(), ids[1]);
  // The second click on B deselects it, yet B remains the anchor, so an anchor need not be
  // selected.
  selection.toggle(ids[1], visible, false);
  EXPECT_EQ(selection.ids(), set({0}));
  EXPECT_EQ(selection.anchor(), ids[1]);
}

TEST_F(CaptureSelectionTest, ExtendingClicksAddTheRangeFromTheAnchor) {
  selection.toggle(ids[1], visible, false);
  // Extending from B to D adds B, C and D and leaves the anchor at B. The next extending click
  // goes backwards from B to A, and C and D stay selected because ranges only add.
  selection.toggle(ids[3], visible, true);
  EXPECT_EQ(selection.ids(), set({1, 2, 3}));
  EXPECT_EQ(selection.anchor(), ids[1]);
  selection.toggle(ids[0], visible, true);
  EXPECT_EQ(selection.ids(), set({0, 1, 2, 3}));
}

TEST_F(CaptureSelectionTest, ExtendingWithoutAUsableAnchorActsLikeAPlainClick) {
  selection.toggle(ids[2], visible, true);
  EXPECT_EQ(selection.ids(), set({2}));
  EXPECT_EQ(selection.anchor(), ids[2]);
  // The anchor's material leaves the list: the next extending click is plain.
  const auto narrowed = list({0, 1, 3, 4});
  selection.toggle(ids[4], narrowed, true);
  // C is gone from the result as well: a click on a visible id also drops selected ids that are
  // not in the list passed with it.
  EXPECT_EQ(selection.ids(), set({4}));
  EXPECT_EQ(selection.anchor(), ids[4]);
}

TEST_F(CaptureSelectionTest, AClickOnAnInvisibleIdChangesNothing) {
  selection.selectAll(visible);
  // A is not in the list passed here, so the click is ignored as a whole, and even the hidden ids
  // stay selected until retainVisible drops them.
  selection.toggle(ids[0], list({1, 2}), false);
  EXPECT_EQ(selection.ids(), set({0, 1, 2, 3, 4}));
  selection.retainVisible(list({1, 2}));
  EXPECT_EQ(selection.ids(), set({1, 2}));
}

TEST_F(CaptureSelectionTest, GroupsSelectAllVisibleMembersThenDeselectThem) {
  selection.toggle(ids[0], visible, false);
  const auto shown = list({0, 1, 2});
  selection.toggleGroup(set({0, 1, 4}), shown);
  EXPECT_EQ(selection.ids(), set({0, 1}));  // E is not shown: never added
  // The members that are shown, A and B, are all selected now, so the same call deselects them. E
  // does not count, as it is not shown.
  selection.toggleGroup(set({0, 1, 4}), shown);
  EXPECT_TRUE(selection.ids().empty());
  EXPECT_EQ(selection.anchor(), ids[0]);
  selection.toggleGroup({}, shown);
  EXPECT_TRUE(selection.ids().empty());
}

TEST_F(CaptureSelectionTest, SelectAllKeepsTheAnchorAndClearDropsIt) {
  selection.toggle(ids[1], visible, false);
  selection.selectAll(visible);
  EXPECT_EQ(selection.ids().size(), 5u);
  // With everything selected, a plain click on C removes it and makes it the anchor.
  selection.toggle(ids[2], visible, false);
  EXPECT_EQ(selection.ids(), set({0, 1, 3, 4}));
  EXPECT_EQ(selection.anchor(), ids[2]);
  selection.clear();
  EXPECT_TRUE(selection.ids().empty());
  EXPECT_FALSE(selection.anchor());
}

}  // namespace
}  // namespace stowpad
