// The integer checksums behind checksum: the CRC-24 default, the Internet 16-bit sum and
// the case-folded lookup2 hash used for table sizes.
#pragma once
#include <cstddef>
#include <cstdint>

int64_t CRC24_Checksum(const uint8_t *data, size_t len);
// The CRC-24 register (polynomial 0x864CFB, most significant bit first) run over data.
uint32_t CRC24_Update(uint32_t r, const uint8_t *data, size_t len);
int64_t TCP_Checksum(const uint8_t *data, size_t len);
// The folded lookup2 hash reduced modulo size (0 when size is 1 or less).
int64_t Hash_Checksum(const uint8_t *data, size_t len, int64_t size);
uint32_t Lookup2_Folded(const uint8_t *data, size_t len);
