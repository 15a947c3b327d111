#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qualmor::standin {

// 32 random bytes from the kernel's secure source, base64url without padding.
std::string new_token();

// `count` decimal digits, each uniform (no modulo bias), from the secure source.
std::string random_digits(size_t count);

// `count` characters from an unambiguous upper-case alphabet, for one-time codes.
std::string random_code(size_t count);

// Compares a presented token with the expected one in time that depends only
// on the expected token's length, so a wrong guess reveals nothing by timing.
bool tokens_equal(std::string_view expected, std::string_view presented);

}  // namespace qualmor::standin
