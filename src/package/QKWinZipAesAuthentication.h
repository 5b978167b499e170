// Our own check of a WinZip AES entry's authentication code.
//
// libzip before 1.10 compares the CRC of every WinZip AES entry of 20 bytes or more, and
// 7-Zip stores those entries as AE-2 with a CRC field of 0: every such entry then fails
// its last read with ZIP_ER_CRC although its data is intact. The same code also reports a
// bad authentication code, so the two cannot be told apart. For such an entry the reader
// recomputes the authentication code itself; it accepts the entry only when it matches.
#pragma once

#include <cstdint>

struct zip;

// True when the entry at `index` is WinZip AES encrypted, `password` derives its password
// verifier, and the HMAC-SHA1 of its encrypted data equals the stored authentication code.
// Any read failure or malformed entry gives false. Reads the encrypted data in chunks; the
// derived keys are wiped before returning.
bool isAuthenticWinZipAesEntry(zip* archive, std::uint64_t index, const char* password);
