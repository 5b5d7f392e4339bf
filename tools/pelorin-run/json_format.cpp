#include "json_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace pelorin_run {

namespace {

// The shortest decimal that reads back as a given float, by the Ryu method
// (Ulf Adams, PLDI 2018): the float's rounding interval is scaled by a power
// of ten with 64-bit fixed-point factors, and digits are removed while the
// interval still holds the shortened value. The standard library's to_chars
// gives the same text at about three times the cost, which made the floats
// most of what a publication costs the host.
//
// 5^-i and 5^i as 64-bit fixed-point factors, made exactly (with Python's
// integers) as
//   kPow5Inv[i] = 2^(pow5_bits(i) - 1 + kPow5InvBits) // 5^i + 1,  i < 31
//   kPow5[i]    = 5^i scaled to kPow5Bits bits (rounded down),      i < 47
constexpr int kPow5InvBits = 59;
constexpr int kPow5Bits = 61;
constexpr std::uint64_t kPow5Inv[31] = {
    576460752303423489u, 461168601842738791u, 368934881474191033u, 295147905179352826u,
    472236648286964522u, 377789318629571618u, 302231454903657294u, 483570327845851670u,
    386856262276681336u, 309485009821345069u, 495176015714152110u, 396140812571321688u,
    316912650057057351u, 507060240091291761u, 405648192073033409u, 324518553658426727u,
    519229685853482763u, 415383748682786211u, 332306998946228969u, 531691198313966350u,
    425352958651173080u, 340282366920938464u, 544451787073501542u, 435561429658801234u,
    348449143727040987u, 557518629963265579u, 446014903970612463u, 356811923176489971u,
    570899077082383953u, 456719261665907162u, 365375409332725730u,
};
constexpr std::uint64_t kPow5[47] = {
    1152921504606846976u, 1441151880758558720u, 1801439850948198400u, 2251799813685248000u,
    1407374883553280000u, 1759218604441600000u, 2199023255552000000u, 1374389534720000000u,
    1717986918400000000u, 2147483648000000000u, 1342177280000000000u, 1677721600000000000u,
    2097152000000000000u, 1310720000000000000u, 1638400000000000000u, 2048000000000000000u,
    1280000000000000000u, 1600000000000000000u, 2000000000000000000u, 1250000000000000000u,
    1562500000000000000u, 1953125000000000000u, 1220703125000000000u, 1525878906250000000u,
    1907348632812500000u, 1192092895507812500u, 1490116119384765625u, 1862645149230957031u,
    1164153218269348144u, 1455191522836685180u, 1818989403545856475u, 2273736754432320594u,
    1421085471520200371u, 1776356839400250464u, 2220446049250313080u, 1387778780781445675u,
    1734723475976807094u, 2168404344971008868u, 1355252715606880542u, 1694065894508600678u,
    2117582368135750847u, 1323488980084844279u, 1654361225106055349u, 2067951531382569187u,
    1292469707114105741u, 1615587133892632177u, 2019483917365790221u,
};

// The bit length of 5^e (1 for e = 0), for e in [0, 3528].
constexpr int pow5_bits(int e) {
  return static_cast<int>((static_cast<std::uint32_t>(e) * 1217359u) >> 19) + 1;
}
// floor(log10(2^e)) and floor(log10(5^e)), for e in [0, 1650] and [0, 2620].
constexpr int log10_pow2(int e) {
  return static_cast<int>((static_cast<std::uint32_t>(e) * 78913u) >> 18);
}
constexpr int log10_pow5(int e) {
  return static_cast<int>((static_cast<std::uint32_t>(e) * 732923u) >> 20);
}

static_assert(pow5_bits(0) == 1 && pow5_bits(1) == 3 && pow5_bits(46) == 107);

bool multiple_of_pow5(std::uint32_t value, int p) {
  int count = 0;
  while (value % 5 == 0) {
    value /= 5;
    ++count;
  }
  return count >= p;
}

bool multiple_of_pow2(std::uint32_t value, int p) {
  return (value & ((1u << p) - 1)) == 0;
}

// (m * factor) >> shift, for shift > 32, in 64-bit steps.
std::uint32_t mul_shift(std::uint32_t m, std::uint64_t factor, int shift) {
  const std::uint64_t low = static_cast<std::uint64_t>(m) * static_cast<std::uint32_t>(factor);
  const std::uint64_t high = static_cast<std::uint64_t>(m) * (factor >> 32);
  return static_cast<std::uint32_t>(((low >> 32) + high) >> (shift - 32));
}

struct Decimal {
  std::uint32_t digits;  // without trailing zeros
  int exponent;          // the value is digits * 10^exponent
};

// The shortest decimal in the rounding interval of a positive finite float,
// the nearest to it when there are several.
inline __attribute__((always_inline)) Decimal shortest(std::uint32_t mantissa_bits,
                                                     std::uint32_t exponent_bits) {
  int e2;
  std::uint32_t m2;
  if (exponent_bits == 0) {
    e2 = 1 - 127 - 23 - 2;
    m2 = mantissa_bits;
  } else {
    e2 = static_cast<int>(exponent_bits) - 127 - 23 - 2;
    m2 = (1u << 23) | mantissa_bits;
  }
  const bool accept_bounds = (m2 & 1) == 0;
  // The value and the interval's ends, times four.
  const std::uint32_t mv = 4 * m2;
  const std::uint32_t mp = 4 * m2 + 2;
  const std::uint32_t mm_shift = (mantissa_bits != 0 || exponent_bits <= 1) ? 1 : 0;
  const std::uint32_t mm = 4 * m2 - 1 - mm_shift;

  std::uint32_t vr, vp, vm;
  int e10;
  bool vm_trailing_zeros = false;
  bool vr_trailing_zeros = false;
  std::uint32_t last_removed = 0;
  if (e2 >= 0) {
    const int q = log10_pow2(e2);
    e10 = q;
    const int k = kPow5InvBits + pow5_bits(q) - 1;
    const int i = -e2 + q + k;
    vr = mul_shift(mv, kPow5Inv[q], i);
    vp = mul_shift(mp, kPow5Inv[q], i);
    vm = mul_shift(mm, kPow5Inv[q], i);
    if (q != 0 && (vp - 1) / 10 <= vm / 10) {
      // The digit below the last one kept decides the rounding.
      const int l = kPow5InvBits + pow5_bits(q - 1) - 1;
      last_removed = mul_shift(mv, kPow5Inv[q - 1], -e2 + q - 1 + l) % 10;
    }
    if (q <= 9) {
      if (mv % 5 == 0) {
        vr_trailing_zeros = multiple_of_pow5(mv, q);
      } else if (accept_bounds) {
        vm_trailing_zeros = multiple_of_pow5(mm, q);
      } else {
        vp -= multiple_of_pow5(mp, q) ? 1 : 0;
      }
    }
  } else {
    const int q = log10_pow5(-e2);
    e10 = q + e2;
    const int i = -e2 - q;
    const int k = pow5_bits(i) - kPow5Bits;
    int j = q - k;
    vr = mul_shift(mv, kPow5[i], j);
    vp = mul_shift(mp, kPow5[i], j);
    vm = mul_shift(mm, kPow5[i], j);
    if (q != 0 && (vp - 1) / 10 <= vm / 10) {
      j = q - 1 - (pow5_bits(i + 1) - kPow5Bits);
      last_removed = mul_shift(mv, kPow5[i + 1], j) % 10;
    }
    if (q <= 1) {
      // mv holds at least q trailing zero bits.
      vr_trailing_zeros = true;
      if (accept_bounds) {
        vm_trailing_zeros = mm_shift == 1;
      } else {
        --vp;
      }
    } else if (q < 31) {
      vr_trailing_zeros = multiple_of_pow2(mv, q - 1);
    }
  }

  int removed = 0;
  std::uint32_t output;
  if (vm_trailing_zeros || vr_trailing_zeros) {
    // The rare case: the interval's ends may be exact decimals.
    while (vp / 10 > vm / 10) {
      vm_trailing_zeros &= vm % 10 == 0;
      vr_trailing_zeros &= last_removed == 0;
      last_removed = vr % 10;
      vr /= 10;
      vp /= 10;
      vm /= 10;
      ++removed;
    }
    if (vm_trailing_zeros) {
      while (vm % 10 == 0) {
        vr_trailing_zeros &= last_removed == 0;
        last_removed = vr % 10;
        vr /= 10;
        vp /= 10;
        vm /= 10;
        ++removed;
      }
    }
    if (vr_trailing_zeros && last_removed == 5 && vr % 2 == 0) {
      last_removed = 4;  // an exact half rounds to even
    }
    output = vr + (((vr == vm && (!accept_bounds || !vm_trailing_zeros)) || last_removed >= 5)
                       ? 1
                       : 0);
  } else {
    while (vp / 10 > vm / 10) {
      last_removed = vr % 10;
      vr /= 10;
      vp /= 10;
      vm /= 10;
      ++removed;
    }
    output = vr + ((vr == vm || last_removed >= 5) ? 1 : 0);
  }
  // Trailing zeros left by the interval's own width.
  int exponent = e10 + removed;
  while (output % 10 == 0 && output != 0) {
    output /= 10;
    ++exponent;
  }
  return {output, exponent};
}

// The decimal digits of v, at most ten.
inline __attribute__((always_inline)) int digit_count(std::uint32_t v) {
  if (v < 10000) return v < 100 ? (v < 10 ? 1 : 2) : (v < 1000 ? 3 : 4);
  if (v < 100000000) {
    return v < 1000000 ? (v < 100000 ? 5 : 6) : (v < 10000000 ? 7 : 8);
  }
  return v < 1000000000 ? 9 : 10;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void write_four_digits(char* p, std::uint32_t v) {
  std::memcpy(p, kDigitPairs + 2 * (v / 100), 2);
  std::memcpy(p + 2, kDigitPairs + 2 * (v % 100), 2);
}

// Writes the `length` decimal digits of v (at most ten) ending just before
// `end`: four at a time from the right, then two, then one.
inline __attribute__((always_inline)) void write_digits(char* end, std::uint32_t v,
                                                       int length) {
  // At most ten digits: twice four, written out rather than looped.
  const auto four = [&] {
    const std::uint32_t rest = v / 10000;
    write_four_digits(end - 4, v - rest * 10000);
    end -= 4;
    v = rest;
    length -= 4;
  };
  if (length >= 8) four();
  if (length >= 4) four();
  if (length >= 2) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (v % 100), 2);
    v /= 100;
    length -= 2;
  }
  if (length == 1) end[-1] = static_cast<char>('0' + v);
}

constexpr std::uint32_t kPow5Small[13] = {1,       5,        25,        125,     625,
                                          3125,    15625,    78125,     390625,  1953125,
                                          9765625, 48828125, 244140625};
// The largest m whose m * 5^k has at most six, and at most nine, digits.
constexpr std::uint32_t kSixDigitFactor[13] = {999999, 199999, 39999, 7999, 1599, 319, 63,
                                               12,     2,      0,     0,    0,    0};
constexpr std::uint32_t kNineDigitFactor[13] = {999999999, 199999999, 39999999, 7999999,
                                                1599999,   319999,    63999,    12799,
                                                2559,      511,       102,      20,
                                                4};

// The exact decimal of a normal float that is an integer below 2^24, or that
// has at most twelve fraction bits and an exact decimal of at most nine
// digits, when no shorter decimal reads back as the same float; false for
// any other float, which the general method then takes. Such an exact
// decimal is the shortest and the nearest. Most box values are of this kind.
//
// With k fraction bits the exact decimal is N units of 10^-k, N an odd
// multiple of 5, and the float's neighbours lie 5^k / 2^z units away (z the
// trailing zero bits of its 24-bit significand). A shorter decimal is a
// multiple of ten units, the nearest 5 units off: it reads back as this float
// only if that is within half the distance to a neighbour. Six digits or
// fewer never have such a rival (they survive the trip through a float).
inline __attribute__((always_inline)) bool short_exact(std::uint32_t mantissa_bits,
                                                     std::uint32_t exponent_bits, Decimal& d) {
  if (exponent_bits == 0) return false;
  std::uint32_t m = (1u << 23) | mantissa_bits;
  int e = static_cast<int>(exponent_bits) - 127 - 23;  // value = m * 2^e
  if (e > 0) return false;
  const int zeros = __builtin_ctz(m);
  m >>= zeros;
  e += zeros;
  if (e >= 0) {
    // An integer below 2^24.
    d = {m << e, 0};
  } else {
    const int k = -e;
    if (k > 12 || m > kNineDigitFactor[k]) return false;
    if (m > kSixDigitFactor[k]) {
      // 5 units against half of 5^k / 2^z, in integers; the powers of two
      // (no mantissa bits) have a nearer neighbour below and are left out.
      if (mantissa_bits == 0 || (std::uint64_t{1} << (zeros + 1)) <= kPow5Small[k - 1]) {
        return false;
      }
    }
    d = {m * kPow5Small[k], e};
  }
  while (d.digits % 10 == 0) {
    d.digits /= 10;
    ++d.exponent;
  }
  return true;
}

// The float's shortest text in to_chars's own form: plain or scientific,
// whichever is shorter (plain when they tie), a plain integer written
// exactly. `text` has room for kMaxFloatText characters; returns the length.
// "-1.17549435e-38" is the longest text; the plain form with a point moves
// eight bytes at once, which may reach the 18th.
constexpr std::size_t kMaxFloatText = 18;
inline __attribute__((always_inline)) std::size_t format_float(char* text, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  char* p = text;
  if (bits >> 31) *p++ = '-';
  const std::uint32_t mantissa_bits = bits & ((1u << 23) - 1);
  const std::uint32_t exponent_bits = (bits >> 23) & 0xffu;
  if (mantissa_bits == 0 && exponent_bits == 0) {
    *p++ = '0';
    return static_cast<std::size_t>(p - text);
  }
  Decimal d;
  if (!short_exact(mantissa_bits, exponent_bits, d)) d = shortest(mantissa_bits, exponent_bits);
  const int length = digit_count(d.digits);
  const int point = length + d.exponent;  // digits before the decimal point
  const int scientific_exponent = point - 1;
  // A float's decimal exponent has two digits.
  const int scientific_length = length + (length > 1 ? 1 : 0) + 4;
  const int plain_length = d.exponent >= 0 ? point : point > 0 ? length + 1 : 2 - point + length;

  if (plain_length <= scientific_length) {
    if (d.exponent > 0) {
      // An integer: its exact digits, which read back as well and lie
      // nearest to it (below 10^15 whenever the plain form is chosen).
      const auto exact = static_cast<std::uint64_t>(std::fabs(value));
      const auto high = static_cast<std::uint32_t>(exact / 100000000u);
      const auto low = static_cast<std::uint32_t>(exact % 100000000u);
      if (high == 0) {
        const int low_length = digit_count(low);
        write_digits(p + low_length, low, low_length);
        p += low_length;
      } else {
        const int high_length = digit_count(high);
        write_digits(p + high_length, high, high_length);
        p += high_length;
        write_digits(p + 8, low, 8);
        p += 8;
      }
    } else if (d.exponent == 0) {
      write_digits(p + length, d.digits, length);
      p += length;
    } else if (point > 0) {
      // All the digits, then those after the point (at most eight) one place
      // on, eight bytes at once: the text has room for them.
      write_digits(p + length, d.digits, length);
      char after[8];
      std::memcpy(after, p + point, sizeof after);
      std::memcpy(p + point + 1, after, sizeof after);
      p[point] = '.';
      p += length + 1;
    } else {
      *p++ = '0';
      *p++ = '.';
      for (int i = 0; i < -point; ++i) *p++ = '0';
      write_digits(p + length, d.digits, length);
      p += length;
    }
    return static_cast<std::size_t>(p - text);
  }

  // d.ddde+XX: the digits one place on, the first moved back before the point.
  write_digits(p + 1 + length, d.digits, length);
  p[0] = p[1];
  if (length > 1) {
    p[1] = '.';
    p += length + 1;
  } else {
    p += 1;
  }
  *p++ = 'e';
  *p++ = scientific_exponent < 0 ? '-' : '+';
  const int magnitude = scientific_exponent < 0 ? -scientific_exponent : scientific_exponent;
  std::memcpy(p, kDigitPairs + 2 * magnitude, 2);
  p += 2;
  return static_cast<std::size_t>(p - text);
}

// Writes the float at `p` (room for kMaxFloatText) and returns its end.
inline __attribute__((always_inline)) char* write_float(char* p, float value) {
  if (!std::isfinite(value)) {
    std::memcpy(p, "null", 4);
    return p + 4;
  }
  return p + format_float(p, value);
}

}  // namespace

void append_json_float(std::string& out, float value) {
  char text[kMaxFloatText];
  out.append(text, static_cast<std::size_t>(write_float(text, value) - text));
}

namespace {

// Text made on the stack and handed to the string a block at a time: the
// string is neither grown nor filled for every float.
class BlockWriter {
 public:
  explicit BlockWriter(std::string& out) : out_(out) {}
  ~BlockWriter() { flush(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Room for `size` more characters at the returned position; advance() says
  // how many were written.
  char* room(std::size_t size) {
    if (static_cast<std::size_t>(block_ + sizeof block_ - p_) < size) flush();
    return p_;
  }
  void advance(char* end) { p_ = end; }

 private:
  void flush() {
    out_.append(block_, static_cast<std::size_t>(p_ - block_));
    p_ = block_;
  }

  std::string& out_;
  char block_[512];
  char* p_ = block_;
};

}  // namespace

// What a float's text and its comma take on average, to size the string once.
constexpr std::size_t kTypicalFloatText = 10;

void append_json_floats(std::string& out, const float* values, std::size_t count) {
  out.reserve(out.size() + count * kTypicalFloatText);
  BlockWriter writer(out);
  for (std::size_t i = 0; i < count; ++i) {
    char* p = writer.room(kMaxFloatText + 1);
    if (i > 0) *p++ = ',';
    writer.advance(write_float(p, values[i]));
  }
}

void append_json_float_rows(std::string& out, const std::array<float, 4>* rows,
                            std::size_t count) {
  out.reserve(out.size() + count * (4 * kTypicalFloatText + 2));
  BlockWriter writer(out);
  for (std::size_t i = 0; i < count; ++i) {
    char* p = writer.room(4 * (kMaxFloatText + 1) + 3);
    if (i > 0) *p++ = ',';
    *p++ = '[';
    p = write_float(p, rows[i][0]);
    for (std::size_t k = 1; k < 4; ++k) {
      *p++ = ',';
      p = write_float(p, rows[i][k]);
    }
    *p++ = ']';
    writer.advance(p);
  }
}

void append_json_string(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace pelorin_run
