// Character classes shared by the scanner, the molder and the encoding natives: the
// values of hexadecimal and base-64 digits and the base-64 alphabet.
#pragma once
#include <cstdint>

inline constexpr char Base64_Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a hexadecimal digit of either case, or -1.
inline int Hex_Digit_Value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The 6-bit value of a standard base-64 digit, or -1.
inline int Base64_Digit_Value(int c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
