#pragma once

// Incremental SHA-256 (FIPS 180-4). Free of Qt so that the same code can be built on its own for
// other architectures. The compression runs on the CPU's SHA instructions when it has them (x86
// SHA extensions, ARMv8 crypto extensions) and on a portable core otherwise; every path yields
// the same digest.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ZalvoSha256 {
public:
    enum class Impl {
        automatic, // the CPU's instructions when present, else portable
        portable,  // always the portable core
        native,    // the CPU's instructions; falls back to portable when they are missing
    };

    explicit ZalvoSha256(Impl impl = Impl::automatic);

    // Appends bytes to the message.
    void add(const void *data, std::size_t length);
    void add(std::string_view bytes) { add(bytes.data(), bytes.size()); }

    // Pads, compresses the last block(s) and returns the digest. The object is spent afterwards:
    // one object serves exactly one message.
    std::array<std::uint8_t, 32> closeDigest();
    // The digest as 64 lower-case hexadecimal digits.
    std::string closeHex();

    // Name of the path this object uses: "portable", "sha-ni" or "armv8-crypto".
    const char *implName() const;

    // Whether this CPU offers a native path, and its name ("" when none).
    static bool nativeAvailable();
    static const char *nativeName();

    static std::string toHex(const std::array<std::uint8_t, 32> &digest);

    using BlockFn = void (*)(std::uint32_t state[8], const std::uint8_t *blocks, std::size_t count);

private:
    void _processBlock();

    std::uint32_t m_h[8];
    std::uint8_t m_buffer[64];
    std::size_t m_buffered = 0;
    std::uint64_t m_total = 0;
    BlockFn m_blocks;
};

// The compression functions behind the dispatch, exposed for the implementation files.
namespace zalvo_sha256_detail {
extern const std::uint32_t K[64];
void portableBlocks(std::uint32_t state[8], const std::uint8_t *blocks, std::size_t count);
// Each returns the native function when built for its architecture and the CPU supports it.
ZalvoSha256::BlockFn x86Blocks();
ZalvoSha256::BlockFn armBlocks();
} // namespace zalvo_sha256_detail
