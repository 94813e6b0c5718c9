#pragma once

#include <stdexcept>

namespace ostrel {

// The random source failed; what asked for the bytes fails with it rather than go on with
// predictable ones.
class RandomSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A source of random bytes with libcrypto's contract: fills `count` bytes, 1 on success.
using RandomSource = int (*)(unsigned char* bytes, int count);

}
