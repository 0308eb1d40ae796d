// The order of the reads: a permutation of the fragments' numbers, so that
// record r is fragment fragment_of_record(r), found without the records
// before it.
#include "genome/fragments.hpp"

namespace {

inline constexpr std::uint64_t ORDER = 0x6F72646572;
constexpr int ORDER_ROUNDS = 4;

// One step of the order: a Feistel network of ORDER_ROUNDS rounds on a
// number of two halves of order_bits bits each, or its inverse.
// The key of the order's rounds is mix(plan.key ^ ORDER).
inline std::uint64_t round_value(std::uint64_t key, int round, std::uint64_t half, std::uint64_t mask) {
    return mix(key + static_cast<std::uint64_t>(round) * GOLDEN_GAMMA + half) & mask;
}

inline std::uint64_t order_mask(const read_plan& plan) {
    return plan.order_bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << plan.order_bits) - 1;
}

// Halves of this many bits at most have their rounds' values made once: a
// table of 256 KiB at most.
constexpr int TABLED_BITS = 15;

inline std::uint64_t round_of(const read_plan& plan, std::uint64_t key, int round, std::uint64_t half,
                              std::uint64_t mask) {
    if (!plan.order_rounds.empty()) return plan.order_rounds[(static_cast<std::uint64_t>(round) << plan.order_bits) + half];
    return round_value(key, round, half, mask);
}

std::uint64_t order_step(const read_plan& plan, std::uint64_t key, std::uint64_t x, bool backward) {
    const int bits = plan.order_bits;
    const std::uint64_t mask = order_mask(plan);
    std::uint64_t left = x >> bits & mask, right = x & mask;
    for (int round = 0; round < ORDER_ROUNDS; ++round) {
        if (!backward) {
            std::uint64_t next = left ^ round_of(plan, key, round, right, mask);
            left = right;
            right = next;
        } else {
            std::uint64_t previous = right ^ round_of(plan, key, ORDER_ROUNDS - 1 - round, left, mask);
            right = left;
            left = previous;
        }
    }
    return left << bits | right;
}

// Walked on through the numbers past the last fragment until it is one.
std::uint64_t walk_order(const read_plan& plan, std::uint64_t x, bool backward) {
    const std::uint64_t key = mix(plan.key ^ ORDER);
    do x = order_step(plan, key, x, backward);
    while (x >= plan.fragments);
    return x;
}

}  // namespace

void make_order_rounds(read_plan& plan) {
    plan.order_rounds.clear();
    if (plan.order_bits > TABLED_BITS) return;
    const std::uint64_t key = mix(plan.key ^ ORDER);
    const std::uint64_t mask = order_mask(plan);
    plan.order_rounds.resize(static_cast<std::size_t>(ORDER_ROUNDS) << plan.order_bits);
    for (int round = 0; round < ORDER_ROUNDS; ++round)
        for (std::uint64_t half = 0; half <= mask; ++half)
            plan.order_rounds[(static_cast<std::uint64_t>(round) << plan.order_bits) + half] =
                static_cast<std::uint16_t>(round_value(key, round, half, mask));
}

std::uint64_t fragment_of_record(const read_plan& plan, std::uint64_t record) {
    return walk_order(plan, record, false);
}

namespace {

// The same from the rounds' table: halves of 15 bits at most, each step's
// four rounds one after another in place (the halves swap every round, so
// after four they stand where they began).
void tabled_fragments_of_records(const read_plan& plan, std::uint64_t first_record, int count,
                                 std::uint64_t* fragments) {
    const int bits = plan.order_bits;
    const std::uint32_t mask = (std::uint32_t{1} << bits) - 1;
    const std::uint16_t* round[ORDER_ROUNDS];
    for (int r = 0; r < ORDER_ROUNDS; ++r) round[r] = plan.order_rounds.data() + (std::size_t{1} << bits) * r;
    std::uint32_t x[FRAGMENTS_AT_ONCE];
    int walking[FRAGMENTS_AT_ONCE];  // the records not yet at a fragment
    for (int k = 0; k < count; ++k) {
        x[k] = static_cast<std::uint32_t>(first_record + static_cast<std::uint64_t>(k));
        walking[k] = k;
    }
    for (int still = count; still > 0;) {
        int walked = 0;
        for (int j = 0; j < still; ++j) {
            const int k = walking[j];
            std::uint32_t left = x[k] >> bits, right = x[k] & mask;
            left ^= round[0][right];
            right ^= round[1][left];
            left ^= round[2][right];
            right ^= round[3][left];
            x[k] = left << bits | right;
            walking[walked] = k;
            walked += x[k] >= plan.fragments;
        }
        still = walked;
    }
    for (int k = 0; k < count; ++k) fragments[k] = x[k];
}

}  // namespace

void fragments_of_records(const read_plan& plan, std::uint64_t first_record, int count, std::uint64_t* fragments) {
    if (!plan.order_rounds.empty()) return tabled_fragments_of_records(plan, first_record, count, fragments);
    // Without the table, the records' steps are made side by side, round by
    // round, so that one record's mixes overlap another's.
    const std::uint64_t key = mix(plan.key ^ ORDER);
    const int bits = plan.order_bits;
    const std::uint64_t mask = order_mask(plan);
    std::uint64_t left[FRAGMENTS_AT_ONCE], right[FRAGMENTS_AT_ONCE];
    int walking[FRAGMENTS_AT_ONCE];  // the records not yet at a fragment
    for (int k = 0; k < count; ++k) {
        fragments[k] = first_record + static_cast<std::uint64_t>(k);
        walking[k] = k;
    }
    for (int still = count; still > 0;) {
        for (int j = 0; j < still; ++j) {
            left[j] = fragments[walking[j]] >> bits & mask;
            right[j] = fragments[walking[j]] & mask;
        }
        for (int round = 0; round < ORDER_ROUNDS; ++round)
            for (int j = 0; j < still; ++j) {
                const std::uint64_t stepped = left[j] ^ round_value(key, round, right[j], mask);
                left[j] = right[j];
                right[j] = stepped;
            }
        int walked = 0;
        for (int j = 0; j < still; ++j) {
            const std::uint64_t x = left[j] << bits | right[j];
            fragments[walking[j]] = x;
            if (x >= plan.fragments) walking[walked++] = walking[j];
        }
        still = walked;
    }
}

std::uint64_t record_of_fragment(const read_plan& plan, std::uint64_t fragment) {
    return walk_order(plan, fragment, true);
}
