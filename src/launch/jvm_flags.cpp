/*
 * Builds one ordered list of G1 collector flags, with a single memory threshold choosing between
 * two sets of tuning values.
 */
#include "launch/jvm_flags.h"

namespace velmora::launch {

std::vector<std::string> default_jvm_flags(std::uint32_t ram_mb) {
  // The threshold is inclusive: 11999 gives the small set, with 8M regions, and 12000 the large
  // one, with 16M.
  const bool large = ram_mb >= 12000;
  const auto pick = [large](const char* small_value, const char* large_value) {
    return std::string(large ? large_value : small_value);
  };
  // HotSpot wants the unlock flag ahead of the experimental ones such as G1NewSizePercent, so keep
  // that order. The reserve goes down for a large heap, from 20 to 15.
  return {
      "-XX:+UseG1GC",
      "-XX:+ParallelRefProcEnabled",
      "-XX:MaxGCPauseMillis=200",
      "-XX:+UnlockExperimentalVMOptions",
      "-XX:+DisableExplicitGC",
      "-XX:+AlwaysPreTouch",
      "-XX:G1NewSizePercent=" + pick("30", "40"),
      "-XX:G1MaxNewSizePercent=" + pick("40", "50"),
      "-XX:G1HeapRegionSize=" + pick("8M", "16M"),
      "-XX:G1ReservePercent=" + pick("20", "15"),
      "-XX:G1HeapWastePercent=5",
      "-XX:G1MixedGCCountTarget=4",
      "-XX:InitiatingHeapOccupancyPercent=" + pick("15", "20"),
      "-XX:G1MixedGCLiveThresholdPercent=90",
      "-XX:G1RSetUpdatingPauseTimePercent=5",
      "-XX:SurvivorRatio=32",
      "-XX:+PerfDisableSharedMem",
      "-XX:MaxTenuringThreshold=1",
      "-XX:+UseStringDeduplication",
  };
}

}  // namespace velmora::launch
