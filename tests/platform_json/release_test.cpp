// A value whose writing runs out of memory half way is freed without asking
// for more: nlohmann's own teardown of a container allocates, and a
// destructor that cannot get that memory ends the process.
//
// This program's operator new refuses every allocation once its allowance is
// spent, as a process out of address space does; the cases run in a child.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/fields.h"
#include "support/bounded_child.h"

// The operators below pair malloc with free; the compiler sees only the new
// expressions and the free calls they are inlined into.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

constexpr long unlimited = -1;
std::atomic<long> allowance{unlimited};  // allocations left before all are refused

}  // namespace

void* operator new(std::size_t size) {
  long left = allowance.load();
  if (left == 0) throw std::bad_alloc();
  if (left > 0) allowance.store(left - 1);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace velmora::json {
namespace {

struct Leaf {
  std::string name;
  std::optional<std::string> note;
};

struct Branch {
  std::string id;
  std::vector<Leaf> leaves;
  std::map<std::string, std::string> tags;
};

const Table<Leaf>& json_table(For<Leaf>) {
  static const Table<Leaf> table("Leaf", {field("name", &Leaf::name), field("note", &Leaf::note)});
  return table;
}

const Table<Branch>& json_table(For<Branch>) {
  static const Table<Branch> table(
      "Branch", {field("id", &Branch::id), field("leaves", &Branch::leaves), field("tags", &Branch::tags)});
  return table;
}

std::vector<Branch> forest() {
  std::vector<Branch> branches;
  for (int b = 0; b < 4; ++b) {
    Branch branch{"branch-number-" + std::to_string(b), {}, {}};
    for (int l = 0; l < 200; ++l)
      branch.leaves.push_back(
          {"a leaf with a long name " + std::to_string(l), "and a note longer than a few"});
    for (int t = 0; t < 20; ++t)
      branch.tags["tag-with-a-long-key-" + std::to_string(t)] = "a value past sixteen";
    branches.push_back(std::move(branch));
  }
  return branches;
}

// Memory running out at several points of the writing: each time the
// exception comes out, and the process lives.
TEST(ValueRelease, AValueHalfWrittenWhenMemoryRanOutIsFreedWithoutAllocating) {
  const std::vector<Branch> branches = forest();
  (void)write_as(branches);  // the tables are made at the first writing
  allowance = std::numeric_limits<long>::max();
  const Value whole = write_as(branches);
  const long needed = std::numeric_limits<long>::max() - allowance.load();
  allowance = unlimited;
  ASSERT_EQ(whole.size(), branches.size());
  ASSERT_GT(needed, 1000);
  for (const long cut : {needed / 7, needed / 3, needed / 2, needed - needed / 5, needed - 1}) {
    const int code = test::run_bounded([&] {
      allowance = cut;
      try {
        const Value half = write_as(branches);
      } catch (const std::bad_alloc&) {
        allowance = unlimited;
        return 0;
      }
      allowance = unlimited;
      return 1;
    });
    EXPECT_EQ(code, 0) << "memory out after " << cut << " of " << needed << " allocations"
                       << (code < 0 ? ": the process was ended by a signal" : ": no failure came out");
  }
}

// What `release` leaves: a null, from any shape.
TEST(ValueRelease, LeavesNull) {
  for (Value value : {Value(write_as(forest())), Value::array(), Value("text"),
                      Value::parse(R"([[[]], {"a": {"b": [1, {}]}}, [null]])")}) {
    release(value);
    EXPECT_TRUE(value.is_null()) << value.dump();
  }
}

}  // namespace
}  // namespace velmora::json
