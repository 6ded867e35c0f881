#pragma once
// The game record that save_churn writes round after round.

#include <cstdint>
#include <string>

#include "engine/core/fields.h"

namespace test {

struct ChurnRound {
    int64_t number = 0;
    std::string block;  // the round's last digit, many times: a torn write shows

    static ChurnRound Make(int64_t n) { return {n, std::string(20000, char('0' + n % 10))}; }
    bool Whole() const { return block == Make(number).block; }
    void VisitFields(wm::FieldVisitor& v) {
        v("number", number);
        v("block", block);
    }
};

}  // namespace test
