// The best-profile choice as a decision table: the rows of the list (in
// list order), whether only auto-connect rows count, and the SSID the
// adapter is on, give the row chosen.
#include <gtest/gtest.h>

#include <vector>

#include "utility/profiles/best_profile.h"

namespace {

using best_profile::Candidate;

// The two modes pass over different rows: with only auto-connect rows counting, a magnitude of
// exactly 91 is skipped but 95 is accepted, while the strongest-row mode gives -1 for both.
TEST(BestProfileTest, DecisionTable) {
  const struct {
    const char* why;
    // Each row holds its auto-connect flag, SSID and strength. The sign of the strength is
    // ignored, so -40 beats 70 and 55, and -50 only ties with 50.
    std::vector<Candidate> rows;
    bool autoConnectOnly;
    const char* ssid;
    // Zero-based position in rows, counting the ones passed over, so B after a skipped A is 1; -1
    // when no row qualifies.
    int chosen;
  } cases[] = {
      {"no rows", {}, false, "", -1},
      {"auto only: the first auto-connect row in range, though a later one is stronger",
       {{false, "A", 30}, {true, "B", 70}, {true, "C", 20}}, true, "", 1},
      {"auto only: no auto-connect row", {{false, "A", 30}, {false, "B", 20}}, true, "", -1},
      {"auto only: an auto-connect row out of range (91) is passed over",
       {{true, "A", -91}, {true, "B", 80}}, true, "", 1},
      {"auto only: an auto-connect row on the current SSID is passed over",
       {{true, "Home", 20}, {true, "Cafe", 60}}, true, "Home", 1},
      {"auto only: a magnitude beyond 91 still counts", {{true, "A", 95}}, true, "", 0},
      {"strongest: the smallest magnitude, whatever the auto flag",
       {{true, "A", 70}, {false, "B", -40}, {true, "C", 55}}, false, "", 1},
      {"strongest: equal strength keeps the earlier row", {{false, "A", 50}, {false, "B", -50}}, false, "", 0},
      {"strongest: rows of the current SSID are passed over",
       {{false, "Home", 10}, {false, "Cafe", 60}}, false, "Home", 1},
      {"strongest: the SSID comparison is exact", {{false, "home", 10}}, false, "Home", 0},
      {"strongest: nothing in range", {{false, "A", -91}, {true, "B", 91}}, false, "", -1},
      {"strongest: a magnitude beyond 91 is never the strongest", {{false, "A", 95}}, false, "", -1},
      {"strongest: magnitude 90 is in range", {{false, "A", 90}}, false, "", 0},
  };
  for (const auto& c : cases) {
    // All cases share one expectation that does not stop the loop, so the trace tells which of
    // them failed.
    SCOPED_TRACE(c.why);
    EXPECT_EQ(best_profile::Choose(c.rows, c.autoConnectOnly, c.ssid), c.chosen);
  }
}

}  // namespace
