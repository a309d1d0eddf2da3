// One call with one value type, both named by the test (-DCALL=insert
// -DTYPE=WideEnum, or -DRANGE -DTYPE=... for the range insert of a vector of
// them): a type that std::int32_t{v} takes must compile, any other must be
// refused.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fixedDupBST.h"

#if !defined(TYPE)  // as a tool that reads every source compiles it
#define TYPE ToInt
#define CALL insert
#endif

using Short = short;
using UnsignedShort = unsigned short;
using Char = char;
using Bool = bool;
using Char16 = char16_t;
using Char32 = char32_t;
using Unsigned = unsigned;
using Int64 = std::int64_t;  // not long, which 32-bit machines make as wide as int, and take
using LongLong = long long;
using Size = std::size_t;
using Float = float;
using Double = double;

enum SmallEnum { kSmall = 1 };  // no fixed type, all its values fit
enum NegativeEnum { kNegative = -1 };
enum IntEnum : int { kInt = 1 };
enum WideEnum : long long { kWide = 1LL << 40 };
enum UnsignedEnum : unsigned { kUnsigned = 4000000000U };
enum class ScopedEnum : int { kOne = 1 };

struct ToInt {
  operator int() const { return -5; }
};
struct ToShort {
  operator short() const { return 7; }
};
struct ToInt64 {
  operator std::int64_t() const { return (std::int64_t{1} << 40) + 5; }
};
struct ToUnsigned {
  operator unsigned() const { return 4000000000U; }
};
struct ToDouble {
  operator double() const { return 2.75; }
};
struct NoConversion {};

int main() {
  fixedDupBST tree;
  const TYPE value{};
#if defined(RANGE)
  const std::vector<TYPE> values{value};
  tree.insert(values.begin(), values.end());
#else
  (void)tree.CALL(value);
#endif
  return static_cast<int>(tree.size());
}
