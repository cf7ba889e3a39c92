// The even fill when memory runs out: each allocation fails in turn, and
// every time the fill reports it, keeps the points it added on top of the
// list it was given (which stays as it was below them), and, given the
// memory, adds the very points it adds without a limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/point_list.h"
#include "core/random.h"
#include "points/fill.h"
#include "shapes/outline.h"
#include "testing/fault_injection.h"

namespace {

struct Xy {
  double x, y;
  bool operator==(const Xy& o) const { return x == o.x && y == o.y; }
};

std::vector<Xy> Coordinates(const Point* p, const Point* stop = nullptr) {
  std::vector<Xy> xy;
  for (; p != stop; p = p->next) xy.push_back({p->x, p->y});
  return xy;
}

}  // namespace

TEST(EvenFill, RunsOutOfMemoryKeepingTheListBelowItsPoints) {
  Outline circle;
  ASSERT_EQ(BuiltInOutline("circle", &circle), 0);
  const Bounds rect = {0, 0, 300, 300};
  Outline fitted = FitOutline(circle, rect);
  OutlineIndex index;
  IndexOutline(fitted, &index);
  struct {
    const char* name;
    const Outline* outline;
    const OutlineIndex* index;
  } cases[] = {{"the rectangle", nullptr, nullptr}, {"a circle", &fitted, &index}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Point* list = nullptr;
    AddPoint(&list, nullptr, 7, 7);
    AddPoint(&list, nullptr, 290, 11);
    const std::vector<Xy> given = Coordinates(list);
    Point* const head = list;

    Point* want_list = nullptr;
    Bounds want_bounds = rect;
    Random want_random;
    SeedRandom(&want_random, 4);
    ASSERT_EQ(FillGrid(&want_list, &want_bounds, 150, c.outline, c.index, &want_random), 0);
    const std::vector<Xy> want = Coordinates(want_list);
    FreePoints(&want_list);

    testing::internal::CaptureStderr();
    long failures = FailEachAllocationInTurn(
        [&] {
          Bounds bounds = rect;
          Random random;
          SeedRandom(&random, 4);
          return FillGrid(&list, &bounds, 150, c.outline, c.index, &random);
        },
        [&](long n) {
          EXPECT_EQ(testing::internal::GetCapturedStderr(), "Out of memory\n") << n;
          const Point* p = list;
          while (p != nullptr && p != head) p = p->next;
          ASSERT_EQ(p, head) << "the list given is below the points added, allocation " << n;
          ASSERT_EQ(Coordinates(head), given) << n;
          while (list != head) {  // the points added go, for the next run
            Point* next = list->next;
            list->next = nullptr;
            FreePoints(&list);
            list = next;
          }
          testing::internal::CaptureStderr();
        });
    testing::internal::GetCapturedStderr();
    EXPECT_GT(failures, 2);
    EXPECT_EQ(Coordinates(list, head), want);
    FreePoints(&list);
  }
}
