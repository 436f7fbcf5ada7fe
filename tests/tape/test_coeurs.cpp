/*
 * Compares the count of usable cores with the process's affinity mask, as found and then narrowed
 * to one and two cores.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "tape/plateforme.hpp"

namespace {

// A process held to some cores (taskset, a container's cpuset) counts only
// those, whatever the machine has.
TEST(Plateforme, CoeursUtilisablesSelonLeMasque) {
  cpu_set_t avant;
  ASSERT_EQ(sched_getaffinity(0, sizeof avant, &avant), 0);
  std::vector<int> coeurs;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &avant)) coeurs.push_back(c);
  }
  EXPECT_EQ(tape::CoeursUtilisables(), std::min<unsigned>(static_cast<unsigned>(coeurs.size()),
                                                          std::thread::hardware_concurrency()));
  for (std::size_t n = 1; n <= 2 && n <= coeurs.size(); ++n) {
    cpu_set_t masque;
    CPU_ZERO(&masque);
    // Only cores allowed at the start, whose numbers may have gaps: with 4 and 6, n = 1 keeps 4.
    for (std::size_t i = 0; i < n; ++i) CPU_SET(coeurs[i], &masque);
    ASSERT_EQ(sched_setaffinity(0, sizeof masque, &masque), 0);
    EXPECT_EQ(tape::CoeursUtilisables(), n);
  }
  // The mask would otherwise stay narrowed for later tests.
  ASSERT_EQ(sched_setaffinity(0, sizeof avant, &avant), 0);
}

}  // namespace
