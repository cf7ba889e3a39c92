/*
 * Checks the random generator, the point list and the word tables through their public functions.
 * The generator is held to exact values, by a second copy of its recurrence and by running single
 * and paired draws side by side. The list tests cover order, numbering and freeing; the word tests
 * compare whole strings, so a change of wording or punctuation fails them.
 */
#include <gtest/gtest.h>

#include "core/point_list.h"
#include "core/random.h"
#include "core/words.h"

TEST(Random, FirstValuesAfterSeeding) {
  struct {
    uint32_t seed;
    // Worked by hand for seed 1: 214013 + 2531011 = 2745024, and shifted right by 16 bits that is
    // 41.
    int first;
  } cases[] = {{0, 38}, {1, 41}};
  for (const auto& c : cases) {
    Random random;
    SeedRandom(&random, c.seed);
    EXPECT_EQ(NextRandom(&random), c.first) << "seed " << c.seed;
  }
}

TEST(Random, FollowsTheLinearCongruence) {
  Random random;
  SeedRandom(&random, 12345);
  uint32_t s = 12345;
  for (int i = 0; i < 100000; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on.
    s = s * 214013u + 2531011u;
    int value = NextRandom(&random);
    ASSERT_EQ(value, static_cast<int>((s >> 16) & 0x7FFF)) << "call " << i;
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 32767);
  }
}

TEST(Random, PairsAreTwoSuccessiveValues) {
  for (uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 0x80000000u, 2531011u}) {
    Random one, two;
    SeedRandom(&one, seed);
    SeedRandom(&two, seed);
    for (int i = 0; i < 10000; ++i) {
      int first, second;
      NextRandomPair(&two, &first, &second);
      ASSERT_EQ(first, NextRandom(&one)) << "seed " << seed << ", pair " << i;
      ASSERT_EQ(second, NextRandom(&one)) << "seed " << seed << ", pair " << i;
      // Equal states show that a pair uses up exactly two steps, so both forms can be mixed
      // freely.
      ASSERT_EQ(two.state, one.state);
    }
  }
}

TEST(PointList, NewestFirstAndNumberedByUse) {
  Point* list = nullptr;
  Point *a, *b, *c;
  ASSERT_EQ(AddPoint(&list, &a, 1, 2), 0);
  ASSERT_EQ(AddPoint(&list, &b, 3, 4), 0);
  ASSERT_EQ(AddPoint(&list, &c, 5, 6), 0);
  EXPECT_EQ(list, c);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(b->x, 3);
  EXPECT_EQ(b->y, 4);
  EXPECT_EQ(b->triangles, nullptr);

  // Only a and c carry triangles.
  TriangleRef ref{nullptr, nullptr};
  // The list runs c, b, a: c gets 0, b is skipped with -1 and uses up no number, a gets 1.
  a->triangles = &ref;
  c->triangles = &ref;
  NumberPoints(list);
  EXPECT_EQ(c->index, 0);
  EXPECT_EQ(b->index, -1);
  EXPECT_EQ(a->index, 1);

  // ref is a local shared by both points, so the links are cleared before the list is freed.
  a->triangles = c->triangles = nullptr;
  FreePoints(&list);
  EXPECT_EQ(list, nullptr);
}

TEST(PointList, AddWithoutOutParameter) {
  Point* list = nullptr;
  ASSERT_EQ(AddPoint(&list, nullptr, -1.5, 2.25), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->x, -1.5);
  EXPECT_EQ(list->y, 2.25);
  FreePoints(&list);
}

enum class Shade { kLight, kDark, kGrey };
// Word and label differ in the first two rows, so a mix-up of the two shows.
constexpr WordRow<Shade> kShades[] = {
    {"light", Shade::kLight, nullptr, "pale", true},
    {"dark", Shade::kDark, "hard to see", "deep", false},
    {"grey", Shade::kGrey, nullptr, "grey", false},
};

// The lists that errors, --help and the viewer's menu make of a table.
TEST(Words, ListsMadeFromTheRows) {
  EXPECT_EQ(WordList(kShades), "light, dark or grey");
  EXPECT_EQ(NotedList(kShades), "light (default), dark (hard to see) or grey");
  // With false, light loses the "(default)" that NotedList gives it, while the note on dark stays.
  EXPECT_EQ(NotedWord(kShades[0], false), "light");
  EXPECT_EQ(NotedWord(kShades[1], false), "dark (hard to see)");
  const std::string one[] = {"a"}, two[] = {"a", "b"};
  EXPECT_EQ(JoinWords(one, 1), "a");
  EXPECT_EQ(JoinWords(two, 2), "a or b");
  ASSERT_NE(FindWord(kShades, "grey"), nullptr);
  EXPECT_EQ(FindWord(kShades, "grey")->value, Shade::kGrey);
  EXPECT_EQ(FindWord(kShades, "Grey"), nullptr);  // exactly as written
  EXPECT_EQ(FindWord(kShades, "gre"), nullptr);
  // The std::string makes this compare the text, not two pointers.
  EXPECT_EQ(RowOf(kShades, Shade::kDark)->label, std::string("deep"));
}
